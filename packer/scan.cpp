#include <cstdint>
#include <string_view>
#include <vector>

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

  // Never moved: the block holds the most the table can.
  const size_t start = PathText.size();
  PathText += path;
  PathTable[EntryCount - 1] = std::string_view(PathText).substr(start);
  TIndexEntry& entry = EntryTable[EntryCount - 1];
  SetName(entry, path);
  entry.size = rec.size;
  entry.offset = DataTotal;
  DataTotal += rec.size;
}

// Whether every folder gave its names in strictly rising order of their
// upper-cased bytes, as this system's listings come. Then no two names of
// one folder are equal ignoring case, so no two paths of the tree can be:
// two paths equal up to a part name the same folder there. Only a tree
// whose listings came otherwise needs every path compared.
class RisingNames {
 public:
  // A name met, at the end of its path.
  void Met(const std::string& path, std::string_view name) {
    // The folders being listed have paths of different lengths: the length
    // of a name's folder part tells its folder.
    std::string& last = LastIn(path.size() - name.size());
    rising_ = rising_ && ComesAfter(name, last);
    last.assign(name);
  }
  // A folder about to be listed: its names begin afresh.
  void Entering(const std::string& path) { LastIn(path.size() + 1).clear(); }
  bool Rising() const { return rising_; }

 private:
  std::string& LastIn(size_t folderLength) {
    if (last_.size() <= folderLength) last_.resize(folderLength + 1);
    return last_[folderLength];
  }
  // Whether name comes after earlier ("" before every name), upper-cased.
  static bool ComesAfter(std::string_view name, std::string_view earlier) {
    const auto upper = [](char c) {
      return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    };
    for (size_t i = 0; i < name.size() && i < earlier.size(); ++i) {
      if (upper(name[i]) != upper(earlier[i])) return upper(name[i]) > upper(earlier[i]);
    }
    return name.size() > earlier.size();
  }

  // By the length of a folder's path and separator, the last name met in
  // the folder being listed with that length.
  std::vector<std::string> last_;
  bool rising_ = true;
};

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
    // Met as a name, and listed next unless it is the archive's.
    const size_t separator = path.rfind('\\');
    names_.Met(path, separator == std::string::npos ? path : path.substr(separator + 1));
    names_.Entering(path);
    return IsSameFolder(root_, path, OutputFolder);
  }
  void BadName(const std::string& path, NameProblem problem) override { RefuseName(problem, path); }
  void File(const std::string& path, const TSearchRec& rec, NameProblem problem) override {
    // The earlier archive through a link elsewhere in the tree: left out as
    // its folder is.
    if (earlier_ && IsKnownFile(root_, path, rec, *earlier_))
      return Skipped(path, Skip::EarlierArchive);
    AddFile(path, rec, problem);
    names_.Met(path, rec.name);
  }
  // Whether no two names of one folder were equal ignoring case.
  bool NamesRose() const { return names_.Rising(); }

 private:
  Root& root_;
  std::optional<KnownFile> earlier_;  // the archive to be replaced; none for a new one
  RisingNames names_;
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
  if (!nested && !filler.NamesRose()) RefuseNamesEqualIgnoringCase();
}

}  // namespace gobtools
