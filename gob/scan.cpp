// The files that gob add puts in an archive: the paths given, and folders
// scanned by bundra's rules, all checked before anything is written.
#include <cstddef>

#include "gob.h"
#include "path_parts.h"
#include "system.h"
#include "walk.h"

namespace gobtools {

namespace {

[[noreturn]] void Refuse(const std::string& path, std::string_view reason) {
  Diagnose((path.empty() ? std::string(".") : Shown(path)) + ": " + std::string(reason));
  EndRun(ExitProblems);
}

// What bundra refuses in a name, refused here too.
[[noreturn]] void RefuseName(NameProblem problem, const std::string& path) {
  Refuse(path, problem == NameProblem::Backslash ? "backslash in a file or folder name"
                                                 : "wildcard in a file or folder name");
}

void CheckName(std::string_view name, const std::string& path) {
  if (const NameProblem problem = ProblemInName(name); problem != NameProblem::None)
    RefuseName(problem, path);
}

// The files a walk of the tree gives, each name judged before the archive
// is passed over, and the count judged last.
class Intake final : public TreeVisitor {
 public:
  Intake(Root& root, const std::optional<KnownFile>& archive,
         const std::optional<platform::Identity>& archiveFolder,
         const std::vector<std::string>& excludes)
      : root_(root), archive_(archive), archiveFolder_(archiveFolder), excludes_(excludes) {}

  // What is excluded is passed over whatever it is: a folder that cannot be
  // listed, a name the format cannot hold, a FIFO.
  void Unlistable(const std::string& folder, int32_t code) override {
    if (IsExcluded(folder, excludes_)) return;
    Refuse(folder, "the folder cannot be listed: " + HostMessageFor(code));
  }
  void Skipped(const std::string& path, Skip why) override {
    if (IsExcluded(path, excludes_)) return;
    Diagnose(Shown(path) + ": skipped: " + std::string(SkipReason(why)));
  }
  bool IsArchiveFolder(const std::string& path) override {
    return archiveFolder_ && IsFolderOf(root_, path, *archiveFolder_);
  }
  void BadName(const std::string& path, NameProblem problem) override {
    if (IsExcluded(path, excludes_)) return;
    RefuseName(problem, path);
  }
  void File(const std::string& path, const TSearchRec& rec, NameProblem problem) override {
    if (IsExcluded(path, excludes_)) return;
    if (problem != NameProblem::None) RefuseName(problem, path);
    AddFile(path, rec, path);
  }

  bool Excludes(const std::string& path) const { return IsExcluded(path, excludes_); }

  void AddFile(const std::string& path, const TSearchRec& rec, const std::string& shown) {
    if (archive_ && IsKnownFile(root_, path, rec, *archive_)) return;
    // Such as "..." or "C:DATA": every reader would skip it.
    if (JudgeStoredName(path) != StoredName::File) {
      Refuse(path, "a name that no archive can hold safely");
    }
    const int64_t size = FullSize(rec);
    const LimitsPassed passed = LimitsPassedBy(
        {.entries = static_cast<int64_t>(files.size()) + 1, .lastPath = path, .lastSize = size});
    if (passed.pathLength) Refuse(path, "path longer than 128 characters");
    if (passed.fileSize) Refuse(path, "file of 2 GB or more");
    if (passed.entryCount) Refuse(path, "more than 8192 entries");
    files.push_back({path, rec.size, shown});
  }

  std::vector<NewFile> files;

 private:
  Root& root_;
  std::optional<KnownFile> archive_;  // the archive, to leave it out; none for a new one
  // The folder named with the archive, to leave it out; none for the current folder.
  std::optional<platform::Identity> archiveFolder_;
  const std::vector<std::string>& excludes_;
};

std::string Stored(const std::vector<std::string>& parts) {
  std::string stored;
  for (const std::string& part : parts) stored += (stored.empty() ? "" : "\\") + part;
  return stored;
}

// A path given, as stored: "\" between its parts, "." parts dropped. An
// absolute path or a ".." part is refused.
std::string StoredPath(const std::string& given) {
  const bool hasDrive = given.size() >= 2 && given[1] == ':';
  if (given.starts_with("/") || given.starts_with("\\") || hasDrive) {
    Refuse(given, "an absolute path; give paths beneath the current folder");
  }
  const std::vector<std::string> parts = PathParts(given);
  for (const std::string& part : parts) {
    if (part == "..") Refuse(given, "a \"..\" part; give paths beneath the current folder");
    CheckName(part, given);
  }
  return Stored(parts);
}

}  // namespace

std::optional<platform::Identity> ArchiveFolder(Root& root, const std::string& archive) {
  const size_t separator = archive.find_last_of("\\/");
  platform::Identity identity;
  if (separator == std::string::npos ||
      !FindFolderIdentity(root, archive.substr(0, separator), identity)) {
    return std::nullopt;
  }
  return identity;
}

std::vector<NewFile> ScanInputs(Root& root, const std::vector<std::string>& paths,
                                const std::vector<std::string>& excludes,
                                const std::optional<platform::Identity>& archiveFolder,
                                const platform::Identity* archiveIdentity, int64_t archiveSize) {
  std::optional<KnownFile> archive;
  if (archiveIdentity != nullptr) archive = KnownFile{*archiveIdentity, archiveSize};
  Intake intake(root, archive, archiveFolder, excludes);
  for (const std::string& given : paths) {
    const std::string stored = StoredPath(given);
    // As tar does: a path given is left out too when a pattern matches it.
    if (!stored.empty() && intake.Excludes(stored)) continue;
    if (stored.empty() || IsExistingFolder(root, stored)) {
      WalkTree(root, stored, intake);
      continue;
    }
    TSearchRec rec;
    if (SearchFirst(root, stored, faAnyFile, rec) != 0) Refuse(given, "no such file or folder");
    // A FIFO, a device, a broken link: there, but nothing to pack. A link
    // that leads nowhere is said so: "not a regular file" hides the cause.
    if ((rec.attr & (faDirectory | faNotRegular)) != 0) {
      platform::Identity identity;
      int64_t size = 0;
      if (!FindFileIdentity(root, stored, identity, size)) {
        Refuse(given, "a link to a missing file");
      }
      Refuse(given, "not a regular file");
    }
    // The file's own name as the folder lists it, as bundra stores names.
    const size_t folderEnd = stored.find_last_of('\\');
    intake.AddFile(
        folderEnd == std::string::npos ? rec.name : stored.substr(0, folderEnd + 1) + rec.name, rec,
        given);
  }
  std::vector<NewFile> files = std::move(intake.files);
  // As bundra refuses them: unpacked, one would take the other's place.
  const std::optional<CaseClash> clash =
      FindCaseClash(files.size(), [&files](size_t i) -> std::string_view { return files[i].path; });
  if (clash) {
    Refuse(files[clash->earlier].shown + " and " + files[clash->later].shown,
           "names equal ignoring case");
  }
  return files;
}

void RefuseCaseClashes(const std::vector<std::string>& names, size_t appendedFrom,
                       const std::vector<std::string>& shownAppended) {
  // A clash between two kept entries leaves the later out, as extraction does.
  const std::optional<CaseClash> clash = FindCaseClash(
      names.size(), [&names](size_t i) -> std::string_view { return names[i]; },
      [appendedFrom](const CaseClash& kept) { return kept.later < appendedFrom; });
  if (!clash) return;
  const std::string appended = Shown(shownAppended[clash->later - appendedFrom]);
  if (clash->earlier < appendedFrom) {
    Diagnose(appended + " and the stored " + Shown(names[clash->earlier]) +
             ": names equal ignoring case");
  } else {
    Diagnose(Shown(shownAppended[clash->earlier - appendedFrom]) + " and " + appended +
             ": names equal ignoring case");
  }
  EndRun(ExitProblems);
}

}  // namespace gobtools
