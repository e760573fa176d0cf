// An archive that comes as a stream: standard input ("-"), or a pipe or
// FIFO named as the archive (`gob list <(...)`). Its index may lie anywhere:
// in bundra's layout (the index straight after the header, each entry's data
// after the one before) extraction takes it as it comes; otherwise what the
// stream gives is held in a file with no name, never in memory, and read
// from there as any archive is.
#include <algorithm>
#include <memory>
#include <optional>

#include "gob.h"
#include "progress.h"
#include "read_through.h"
#include "system.h"

namespace gobtools {

namespace {

// Holds all that the stream gives in a new spool, read from its start:
// first the bytes already read from it (head), then the rest.
void Spool(TCheckedFile& stream, TCheckedFile& spool, const std::vector<uint8_t>& head = {}) {
  try {
    OpenSpool(RunRoot(), spool);
  } catch (const EInOutError& failure) {
    Diagnose("no temporary file to hold the stream in: " + HostMessage(failure));
    EndRun(ExitUnusable);
  }
  if (!head.empty()) WriteExact(spool, head.data(), static_cast<int32_t>(head.size()));
  const std::unique_ptr<uint8_t[]> buffer = AllocateBuffer(TransferBlock);
  int64_t total = static_cast<int64_t>(head.size());
  for (int32_t got = TransferBlock; got == TransferBlock;) {
    got = ReadUpTo(stream, buffer.get(), TransferBlock);
    total += got;
    // No archive is larger: its offsets are signed 32-bit fields.
    if (total > MaxArchiveSize) {
      Diagnose("more than 2147483647 bytes: no GOB archive is so large");
      EndRun(ExitUnusable);
    }
    if (got > 0) WriteExact(spool, buffer.get(), got);
  }
  CloseChecked(stream);
  spool.size = total;
  SeekTo(spool, 0);
}

// Appends up to count bytes of the stream to bytes; whether it gave them all.
bool ReadOn(TCheckedFile& stream, std::vector<uint8_t>& bytes, int32_t count) {
  const size_t start = bytes.size();
  bytes.resize(start + static_cast<size_t>(count));
  const int32_t got = ReadUpTo(stream, bytes.data() + start, count);
  bytes.resize(start + static_cast<size_t>(got));
  return got == count;
}

// Reads the stream's header and index into head; the index when they are
// in bundra's layout and each entry's data lie after the one before.
std::optional<TArchiveIndex> IndexInOrder(TCheckedFile& stream, std::vector<uint8_t>& head) {
  if (!ReadOn(stream, head, HeaderSize)) return std::nullopt;
  HeaderBytes bytes;
  std::copy_n(head.begin(), HeaderSize, bytes.begin());
  TArchiveIndex index;
  index.header = DecodeHeader(bytes);
  const int32_t count = index.header.entryCount;
  if (index.header.magic != Magic || index.header.version != Version ||
      index.header.indexOffset != IndexOffset || count < 0 || count > MaxEntries ||
      !ReadOn(stream, head, IndexEntrySize * count)) {
    return std::nullopt;
  }
  int64_t end = DataStart(count);
  for (int32_t i = 0; i < count; ++i) {
    IndexEntryBytes record;
    std::copy_n(head.begin() + HeaderSize + int64_t{IndexEntrySize} * i, IndexEntrySize,
                record.begin());
    const TIndexEntry entry = DecodeIndexEntry(record);
    if (entry.size < 0 || entry.offset < end) return std::nullopt;
    end = int64_t{entry.offset} + entry.size;
    index.entries.push_back(entry);
  }
  // Known once the stream ends: data beyond it are found missing as they are read.
  index.fileSize = MaxArchiveSize;
  return index;
}

// Whether the folder lists the name as neither a file nor a folder (a
// FIFO, a device, a link to nothing). Asked before any opening: opening a
// FIFO to look at it would let its writer go on before the reader is there.
bool IsListedAsNoFile(const std::string& name) {
  TSearchRec rec;
  const bool listed = SearchFirst(name, faAnyFile, rec) == 0;
  const bool noFile = listed && (rec.attr & faNotRegular) != 0;
  SearchClose(rec);
  return noFile;
}

}  // namespace

bool IsStandardStream(const std::string& archive) {
  return archive == "-";
}

std::optional<TArchiveIndex> OpenArchiveToRead(TCheckedFile& archive, const std::string& name,
                                               bool inOrder) {
  TCheckedFile stream;
  if (IsStandardStream(name)) {
    OpenExisting(stream, "");  // standard input
  } else if (!IsListedAsNoFile(name) || !OpenPipe(RunRoot(), stream, name)) {
    // A file, or what the regular-file rule refuses in its own words.
    OpenExisting(archive, name);
    return std::nullopt;
  }
  std::vector<uint8_t> head;
  if (inOrder) {
    if (std::optional<TArchiveIndex> index = IndexInOrder(stream, head)) {
      archive = stream;
      archive.position = -1;
      return index;
    }
  }
  Spool(stream, archive, head);
  return std::nullopt;
}

bool CopyFromStream(TCheckedFile& stream, int64_t& position, const TIndexEntry& entry,
                    TCheckedFile& to, uint8_t* buffer) {
  // What lies before the entry's data: entries passed over, or a gap.
  for (int64_t gap = entry.offset - position; gap > 0;) {
    const auto part = static_cast<int32_t>(std::min<int64_t>(gap, TransferBlock));
    const int32_t got = ReadUpTo(stream, buffer, part);
    position += got;
    gap -= got;
    if (got < part) return false;
  }
  for (int32_t left = entry.size; left > 0;) {
    const int32_t part = std::min(left, TransferBlock);
    const int32_t got = ReadUpTo(stream, buffer, part);
    position += got;
    if (got > 0) WriteExact(to, buffer, got);
    ProgressBar::Advance(got);
    if (got < part) return false;
    left -= got;
  }
  return true;
}

void DrainStream(TCheckedFile& stream, uint8_t* buffer) {
  while (ReadUpTo(stream, buffer, TransferBlock) == TransferBlock) {
  }
}

}  // namespace gobtools
