// The one writer of an archive in bundra's layout: the header, the index
// straight after it, then the entries' data back to back in index order,
// each copied from its file or from the archive being replaced. bundra and
// gob add and remove write through it; each keeps its own lines and checks
// around each file.
#pragma once

#include <cstdint>
#include <string_view>

#include "checked_file.h"
#include "gob_format.h"

namespace gobtools {

// One entry of the archive to be written.
struct LayoutEntry {
  std::string_view name;  // as stored
  int32_t size = 0;
  // Where the data come from: size bytes at offset in the archive read
  // from, or else the first size bytes of the file beneath the files' root.
  bool inArchive = false;
  int32_t offset = 0;
  std::string_view file;
};

// The entries of an archive to be written, and what the writer's caller
// says and checks around each file.
class LayoutPlan {
 public:
  virtual ~LayoutPlan() = default;
  virtual int32_t Count() const = 0;
  // Entry i, from 0.
  virtual LayoutEntry Entry(int32_t i) const = 0;
  // Entry i's name field and size, for the index: made from Entry(i),
  // unless the caller holds them already.
  virtual TIndexEntry IndexEntry(int32_t i) const;
  // Before entry i's file is opened: a line written here names the file
  // whose opening fails.
  virtual void Opening(int32_t /*i*/) {}
  // Entry i's file, just opened, before anything is read from it.
  virtual void Opened(int32_t /*i*/, const TCheckedFile& /*file*/) {}
  // A failure to open, copy or close entry i's file, which goes on up after.
  virtual void FileFailed(int32_t /*i*/, const EInOutError& /*failure*/) {}
  // Copies an entry's data of TransferBlock bytes or more from a file's
  // position to the output's: CopyData, unless the caller counts progress
  // as the copy goes.
  virtual void CopyLarge(TCheckedFile& from, TCheckedFile& to, int32_t size, uint8_t* buffer);
  // A small entry's size bytes, gathered with the bytes before it.
  virtual void Gathered(int32_t /*size*/) {}
};

// Writes the archive the plan gives into output, from its first byte to its
// last. Files are opened beneath files; archive is where entries in it are
// read from (none when no entry is); buffer holds TransferBlock bytes.
void WriteLayout(LayoutPlan& plan, Root& files, TCheckedFile& output, TCheckedFile* archive,
                 uint8_t* buffer);

}  // namespace gobtools
