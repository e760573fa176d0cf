/*
 * Reads a GOB archive's index in two ways. IndexReader gives one entry per call: it seeks to that
 * entry's record and takes it from a block read ahead where it can, so that each entry fails where
 * a read of its record alone would. ReadIndex checks the header, the index's place and the count,
 * then reads every record the file holds in one transfer. Both rely on the checked files to raise
 * on a failed or short read.
 */
#include "archive_index.h"

#include <algorithm>

namespace gobtools {

namespace {

// The records read this many bytes at a time, rounded down to whole records.
constexpr int32_t IndexBlockSize = 64 * 1024;

// Reads four bytes at the current position as a signed little-endian value; a short read raises
// through ReadExact.
int32_t ReadInt32(TCheckedFile& archive, const Site& site) {
  Bytes4 field{};
  ReadExact(archive, field.data(), static_cast<int32_t>(field.size()), site);
  return DecodeInt32(field.data());
}

}  // namespace

int32_t ReadIndexOffset(TCheckedFile& archive, const Site& site) {
  SeekTo(archive, IndexOffsetField, site);
  return ReadInt32(archive, site);
}

int32_t ReadEntryCount(TCheckedFile& archive, int32_t indexOffset, const Site& site) {
  SeekTo(archive, indexOffset, site);
  return ReadInt32(archive, site);
}

IndexReader::IndexReader(int32_t indexOffset, int32_t count)
    : indexOffset_(indexOffset), count_(count) {}

TIndexEntry IndexReader::Entry(TCheckedFile& archive, int64_t i, const Site& site) {
  // The seek comes first, so that a block read ahead starts at record i and a record read alone
  // finds it in place.
  SeekTo(archive, AsPosition(IndexEntryPosition(indexOffset_, i)), site);
  if (!InBlock(i) && !recordByRecord_) ReadBlockAt(archive, i, site);
  IndexEntryBytes record{};
  if (InBlock(i)) {
    TakeReadAhead(archive, IndexEntrySize, site);
    // Entry i lies (i - first_) records into the block: with first_ 1, entry 3 starts at byte 272.
    const auto at = static_cast<std::ptrdiff_t>((i - first_) * IndexEntrySize);
    std::copy_n(block_.begin() + at, IndexEntrySize, record.begin());
  } else {
    ReadExact(archive, record.data(), IndexEntrySize, site);
  }
  return DecodeIndexEntry(record);
}

void IndexReader::ReadBlockAt(TCheckedFile& archive, int64_t i, const Site& site) {
  // Entries are counted from 1, so i through count_ is count_ - i + 1 records, capped at 481 per
  // block: a count of 500 reads 481 records from entry 1, then 19 from entry 482.
  const int64_t records = std::min<int64_t>(IndexBlockSize / IndexEntrySize, count_ - i + 1);
  block_.resize(static_cast<size_t>(records) * IndexEntrySize);
  const int32_t got = ReadAhead(archive, block_.data(), static_cast<int32_t>(block_.size()), site);
  first_ = i;
  held_ = got < 0 ? 0 : got / IndexEntrySize;
  // A failed block may hide one bad record among good ones: reading record
  // by record finds the same failure on the same record.
  recordByRecord_ = got < 0;
}

IndexVerdict ReadIndex(TCheckedFile& archive, TArchiveIndex& index) {
  // Cleared first, so that no entries from an earlier call are left after a refusal.
  index = TArchiveIndex{};
  index.fileSize = archive.size;
  if (index.fileSize < HeaderSize) return IndexVerdict::TooShort;
  SeekTo(archive, MagicField);
  HeaderBytes head{};
  ReadExact(archive, head.data(), HeaderSize);
  index.header = DecodeHeader(head);
  if (index.header.magic != Magic) return IndexVerdict::WrongMagic;
  if (index.header.version != Version) return IndexVerdict::WrongVersion;
  const int32_t indexOffset = index.header.indexOffset;
  if (indexOffset < 0 || int64_t{indexOffset} + EntryCountSize > index.fileSize) {
    return IndexVerdict::IndexOutside;
  }
  // Where the writer put it, the count came with the header.
  const int32_t count =
      indexOffset == IndexOffset ? index.header.entryCount : ReadEntryCount(archive, indexOffset);
  index.header.entryCount = count;
  if (count < 0 || count > MaxEntries) return IndexVerdict::BadCount;
  // The whole records the file holds, up to the count.
  const int64_t room = index.fileSize - IndexEntryPosition(indexOffset, 1);
  // Negative room counts as none. With room 300 and a count of 5, two whole records are present
  // and the verdict is Cut.
  const int64_t present = std::min<int64_t>(count, std::max<int64_t>(room, 0) / IndexEntrySize);
  const IndexVerdict verdict = present < count ? IndexVerdict::Cut : IndexVerdict::Sound;
  if (present == 0) return verdict;
  std::vector<uint8_t> records(static_cast<size_t>(present) * IndexEntrySize);
  SeekTo(archive, AsPosition(IndexEntryPosition(indexOffset, 1)));
  ReadExact(archive, records.data(), static_cast<int32_t>(records.size()));
  index.entries.reserve(static_cast<size_t>(present));
  for (size_t at = 0; at < records.size(); at += IndexEntrySize) {
    IndexEntryBytes record{};
    std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(at), IndexEntrySize, record.begin());
    index.entries.push_back(DecodeIndexEntry(record));
  }
  return verdict;
}

}  // namespace gobtools
