#include <cstdint>

#include "packer.h"
#include "system.h"
#include "walk.h"

namespace gobtools {

namespace {

[[noreturn]] void Refuse(std::string_view reason, const std::string& path) {
  PutLine({"Error: ", reason, ": ", path});
  ExitWith(1);
}

[[noreturn]] void RefuseName(NameProblem problem, const std::string& path) {
  Refuse(problem == NameProblem::Backslash ? "Backslash in a file or folder name"
                                           : "Wildcard in a file or folder name",
         path);
}

// The count is judged before the name: the 8193rd file is too many, whatever its name.
void AddFile(const std::string& path, const TSearchRec& rec, NameProblem nameFault) {
  ++EntryCount;
  const int64_t size = FullSize(rec);
  const LimitsPassed passed = LimitsPassedBy(
      {.entries = EntryCount, .dataTotal = DataTotal + size, .lastPath = path, .lastSize = size});
  if (passed.entryCount) {
    PutLine({"Error: To many files (8192) in BUNDRA archive"});
    ExitWith(1);
  }
  if (nameFault != NameProblem::None) RefuseName(nameFault, path);
  // Such as "..." or "C:DATA": every reader would skip it.
  if (JudgeStoredName(path) != StoredName::File) {
    Refuse("Name that no archive can hold safely", path);
  }
  if (passed.pathLength) Refuse("Path longer than 128 characters", path);
  if (passed.fileSize) Refuse("File of 2 GB or more", path);
  if (passed.archiveSize) Refuse("Archive would pass 2147483647 bytes", path);

  PathTable[EntryCount - 1] = path;
  TIndexEntry& entry = EntryTable[EntryCount - 1];
  SetName(entry, path);
  entry.size = rec.size;
  entry.offset = DataTotal;
  DataTotal += rec.size;
}

// What the walk meets, into the tables or onto the console.
class TableFiller final : public TreeVisitor {
 public:
  TableFiller(Root& root, const std::optional<KnownFile>& earlier)
      : root_(root), earlier_(earlier) {}

  void Unlistable(const std::string& folder, int32_t) override {
    // Its files would be missing without a word; the run says so and fails.
    PutLine({"Skipping ", folder.empty() ? "." : folder, ": the folder cannot be listed"});
    ++UnlistedFolders;
  }
  void Skipped(const std::string& path, Skip why) override {
    PutLine({"Skipping ", path, ": ", SkipReason(why)});
  }
  bool IsArchiveFolder(const std::string& path) override {
    return IsSameFolder(root_, path, OutputFolder);
  }
  void BadName(const std::string& path, NameProblem problem) override { RefuseName(problem, path); }
  void File(const std::string& path, const TSearchRec& rec, NameProblem problem) override {
    // The earlier archive through a link elsewhere in the tree: left out as
    // its folder is.
    if (earlier_ && IsKnownFile(root_, path, rec, *earlier_))
      return Skipped(path, Skip::EarlierArchive);
    AddFile(path, rec, problem);
  }

 private:
  Root& root_;
  std::optional<KnownFile> earlier_;  // the archive to be replaced; none for a new one
};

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
  Root& root = RunRoot();
  TableFiller filler(root, FindKnownFile(root, ArchivePath()));
  WalkTree(root, nested ? folder : "", filler);
  if (!nested) RefuseNamesEqualIgnoringCase();
}

}  // namespace gobtools
