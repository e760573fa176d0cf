// The one reader of an archive's index, through the checked files: entry by
// entry where each field lies (spillet), and the whole index at once with
// its checks (gob). The layout that bundra writes is the format's (layout.h).
#pragma once

#include <cstdint>
#include <vector>

#include "checked_file.h"
#include "gob_format.h"
#include "layout.h"

namespace gobtools {

// Entry by entry: each field read where it lies, when it is needed.
// A failure is raised at the caller's site, as the transfer's own would be.
int32_t ReadIndexOffset(TCheckedFile& archive, const Site& site = Site::current());
int32_t ReadEntryCount(TCheckedFile& archive, int32_t indexOffset,
                       const Site& site = Site::current());

// The index entry by entry, each where it lies, with the records read ahead
// a block at a time. Each entry succeeds or fails where and as a read of its
// record alone would: a block that comes back short holds the entries
// before the first it lacks, and a block that fails leaves the rest of the
// index to be read record by record.
class IndexReader {
 public:
  IndexReader(int32_t indexOffset, int32_t count);
  // Entry i, from 1, of the count given.
  TIndexEntry Entry(TCheckedFile& archive, int64_t i, const Site& site = Site::current());

 private:
  bool InBlock(int64_t i) const { return i >= first_ && i < first_ + held_; }
  void ReadBlockAt(TCheckedFile& archive, int64_t i, const Site& site);

  int32_t indexOffset_;
  int64_t count_;
  std::vector<uint8_t> block_;
  int64_t first_ = 0;  // the entry the block starts with
  int64_t held_ = 0;   // the whole records it holds
  bool recordByRecord_ = false;
};

// What keeps an archive's index from being read as a whole. Cut: the count
// claims more entries than the file holds; those it holds are read.
enum class IndexVerdict { Sound, TooShort, WrongMagic, WrongVersion, BadCount, IndexOutside, Cut };

struct TArchiveIndex {
  TArchiveHeader header;
  int64_t fileSize = 0;
  std::vector<TIndexEntry> entries;
};

// Reads the header, then the whole index in one transfer, after checking
// that the archive is one and that its index lies inside the file; the data
// are not read. Raises only for a failed operation; index is filled when the
// answer is Sound or Cut (header.entryCount the count claimed, entries
// those present).
IndexVerdict ReadIndex(TCheckedFile& archive, TArchiveIndex& index);

}  // namespace gobtools
