#include <cstdint>

#include "packer.h"
#include "system.h"

namespace bundra {

namespace {

[[noreturn]] void Refuse(std::string_view reason, const std::string& path) {
  PutLine({"Error: ", reason, ": ", path});
  ExitWith(1);
}

void CheckName(const std::string& name, const std::string& path) {
  switch (FaultInName(name)) {
    case NameFault::Backslash:
      Refuse("Backslash in a file or folder name", path);
    case NameFault::Wildcard:
      Refuse("Wildcard in a file or folder name", path);
    case NameFault::None:
      break;
  }
}

void AddFile(const std::string& path, const TSearchRec& rec) {
  ++EntryCount;
  if (EntryCount > MaxEntries) {
    PutLine({"Error: To many files (8192) in BUNDRA archive"});
    ExitWith(1);
  }
  CheckName(rec.name, path);
  if (path.size() > static_cast<size_t>(MaxNameLength)) {
    Refuse("Path longer than 128 characters", path);
  }
  // The format's sizes and offsets are signed 32-bit fields.
  if (rec.sizeHigh != 0 || rec.size < 0) Refuse("File of 2 GB or more", path);
  const int64_t archiveSize =
      int64_t{HeaderSize} + int64_t{IndexEntrySize} * EntryCount + DataTotal + rec.size;
  if (archiveSize > MaxArchiveSize) Refuse("Archive would pass 2147483647 bytes", path);

  PathTable[EntryCount - 1] = path;
  TIndexEntry& entry = EntryTable[EntryCount - 1];
  SetName(entry, path);
  entry.size = rec.size;
  entry.offset = DataTotal;
  DataTotal += rec.size;
}

// Two files that a file system ignoring case cannot hold apart, as the
// archive is made for: unpacked, one would take the other's place.
void RefuseNamesEqualIgnoringCase() {
  const std::optional<CaseClash> clash = FindCaseClash(
      static_cast<size_t>(EntryCount), [](size_t i) -> std::string_view { return PathTable[i]; });
  if (!clash) return;
  PutLine({"Error: Names equal ignoring case: ", PathTable[clash->earlier], " and ",
           PathTable[clash->later]});
  ExitWith(1);
}

}  // namespace

void ScanFolder(const std::string& folder, bool nested) {
  TSearchRec rec;
  int32_t result = SearchFirst(nested ? folder + "\\*.*" : "*.*", faAnyFile, rec);
  if (result != 0 && result != ErrorCode::FileNotFound && result != ErrorCode::NoMoreFiles) {
    // Its files would be missing without a word; the run says so and fails.
    PutLine({"Skipping ", nested ? folder : ".", ": the folder cannot be listed"});
    ++UnlistedFolders;
  }
  while (result == 0) {
    const std::string path = nested ? folder + "\\" + rec.name : rec.name;
    if ((rec.attr & faNotRegular) != 0) {
      PutLine({"Skipping ", path, ": not a regular file"});
    } else if ((rec.attr & faDirectory) != 0) {
      if (rec.name == OutputFolder || rec.name == "." || rec.name == "..") {
        // the archive's own folder, and the folder and its parent
      } else if ((rec.attr & faLinkLoop) != 0) {
        PutLine({"Skipping ", path, ": a link back into the tree"});
      } else if (IsSameFolder(path, OutputFolder)) {
        // The archive's folder under another name (letter case, a link): never packed.
        PutLine({"Skipping ", path, ": the folder of the archive"});
      } else {
        CheckName(rec.name, path);
        ScanFolder(path, true);
      }
    } else {
      AddFile(path, rec);
    }
    result = SearchNext(rec);
  }
  SearchClose(rec);
  if (!nested) RefuseNamesEqualIgnoringCase();
}

}  // namespace bundra
