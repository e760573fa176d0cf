// Checked files: every operation either does exactly what was asked or
// raises EInOutError. Names are relative to the run's root folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure.h"
#include "platform.h"

namespace bundra {

// Only this many characters of a longer name are used.
constexpr size_t MaxPathLength = 259;

struct TCheckedFile {
  std::string name;
  bool open = false;
  platform::Handle handle = -1;
  bool standard = false;
  int64_t position = -1;      // where the next transfer starts, for a disk file; -1 for others
  int64_t size = 0;           // a disk file's size when last asked
  std::string temporaryPath;  // host path, while the file is an unfinished replacement
  std::string targetPath;     // host path of what the temporary replaces when committed
};

// Opens an existing file for reading; an empty name is standard input.
void OpenExisting(TCheckedFile& file, std::string_view name, const Site& site = Site::current());
// Creates or empties a file and opens it for writing; an empty name is standard output.
void CreateFresh(TCheckedFile& file, std::string_view name, const Site& site = Site::current());
void ReadExact(TCheckedFile& file, void* buffer, int32_t count, const Site& site = Site::current());
void WriteExact(TCheckedFile& file, const void* buffer, int32_t count,
                const Site& site = Site::current());
void SeekTo(TCheckedFile& file, int32_t position, const Site& site = Site::current());
// Moves count bytes from one file's position to the other's, with the outcome
// and failures of ReadExact into the buffer, which holds at least count bytes,
// then WriteExact from it. The system may copy without the buffer.
void CopyExact(TCheckedFile& from, TCheckedFile& to, uint8_t* buffer, int32_t count,
               const Site& site = Site::current());
// Moves blocks whole blocks of blockSize bytes, with the outcome and
// failures of as many CopyExact calls, in as few system calls as it can.
void CopyBlocks(TCheckedFile& from, TCheckedFile& to, uint8_t* buffer, int32_t blockSize,
                int32_t blocks, const Site& site = Site::current());
void CloseChecked(TCheckedFile& file, const Site& site = Site::current());

// Fails as CreateFresh would on the target, then opens a new temporary file
// beside it. The target is untouched until CommitTemporary; a run that ends
// without committing removes the temporary file.
void CreateTemporary(TCheckedFile& file, std::string_view target,
                     const Site& site = Site::current());
// Closes the temporary file and puts it in place of its target.
void CommitTemporary(TCheckedFile& file, const Site& site = Site::current());

// What the end of a run releases, as the end of the process would: the
// files still open, then the temporaries not committed.
void CloseOpenFiles();
void RemoveTemporaries();

// For the checked files' own parts (checked_file.cpp, temporary.cpp).
namespace opening {
// Closes the file if it is open and keeps the name as used: its first
// MaxPathLength characters.
std::string Begin(TCheckedFile& file, std::string_view name);
// Records a file just opened, to be released at the end of the run.
void Adopt(TCheckedFile& file, const platform::OpenedFile& opened);
// The handle of an open file; FileNotOpen for a closed one.
platform::Handle HandleOf(const TCheckedFile& file, const Site& site);
// Takes a file out of the record before it is closed.
void Forget(platform::Handle handle);
bool HasWildcard(std::string_view name);
}  // namespace opening

}  // namespace bundra
