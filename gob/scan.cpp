// The files that gob add puts in an archive: the paths given, and folders
// scanned by bundra's rules, all checked before anything is written.
#include "gob.h"
#include "path_parts.h"
#include "system.h"

namespace bundra {

namespace {

struct ScanState {
  std::vector<NewFile>& files;
  const platform::Identity* archive;  // the archive's, to leave it out; none for a new one
  int64_t archiveSize;
  // The folder named with the archive, to leave it out; none for the current folder.
  std::optional<platform::Identity> archiveFolder;
};

[[noreturn]] void Refuse(const std::string& path, std::string_view reason) {
  Diagnose((path.empty() ? std::string(".") : Shown(path)) + ": " + std::string(reason));
  EndRun(ExitProblems);
}

// What bundra refuses in a name, refused here too.
void CheckName(std::string_view name, const std::string& path) {
  switch (FaultInName(name)) {
    case NameFault::Backslash:
      Refuse(path, "backslash in a file or folder name");
    case NameFault::Wildcard:
      Refuse(path, "wildcard in a file or folder name");
    case NameFault::None:
      break;
  }
}

// Whether a file listed is the archive itself, whatever name reached it.
// Where the listing tells no identity (Win32), the file is asked, and only
// when its size could be the archive's.
bool IsTheArchive(const ScanState& state, const std::string& path, const TSearchRec& rec,
                  int64_t archiveSize) {
  if (state.archive == nullptr) return false;
  if (rec.identity != platform::Identity{}) return rec.identity == *state.archive;
  const int64_t size = (int64_t{rec.sizeHigh} << 32) | static_cast<uint32_t>(rec.size);
  return size == archiveSize && IsSameFile(path, *state.archive);
}

void AddFile(ScanState& state, const std::string& path, const TSearchRec& rec) {
  if (IsTheArchive(state, path, rec, state.archiveSize)) return;
  if (path.size() > static_cast<size_t>(MaxNameLength)) {
    Refuse(path, "path longer than 128 characters");
  }
  // The format's sizes are signed 32-bit fields.
  if (rec.sizeHigh != 0 || rec.size < 0) Refuse(path, "file of 2 GB or more");
  state.files.push_back({path, rec.size});
  if (state.files.size() > static_cast<size_t>(MaxEntries)) {
    Refuse(path, "more than 8192 entries");
  }
}

void ScanFolder(ScanState& state, const std::string& folder) {
  TSearchRec rec;
  int32_t result = SearchFirst(folder.empty() ? "*.*" : folder + "\\*.*", faAnyFile, rec);
  if (result != 0 && result != ErrorCode::FileNotFound && result != ErrorCode::NoMoreFiles) {
    Refuse(folder, "the folder cannot be listed: " + HostMessageFor(result));
  }
  while (result == 0) {
    const std::string path = folder.empty() ? rec.name : folder + "\\" + rec.name;
    if ((rec.attr & faNotRegular) != 0) {
      Diagnose(Shown(path) + ": skipped: not a regular file");
    } else if ((rec.attr & faDirectory) != 0) {
      if (rec.name == "GOB" || rec.name == "." || rec.name == "..") {
        // folders that receive archives, and the folder and its parent
      } else if ((rec.attr & faLinkLoop) != 0) {
        Diagnose(Shown(path) + ": skipped: a link back into the tree");
      } else if (state.archiveFolder && IsFolderOf(path, *state.archiveFolder)) {
        Diagnose(Shown(path) + ": skipped: the folder of the archive");
      } else {
        CheckName(rec.name, path);
        ScanFolder(state, path);
      }
    } else {
      CheckName(rec.name, path);
      AddFile(state, path, rec);
    }
    result = SearchNext(rec);
  }
  SearchClose(rec);
}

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

std::optional<platform::Identity> ArchiveFolder(const std::string& archive) {
  const size_t separator = archive.find_last_of("\\/");
  platform::Identity identity;
  if (separator == std::string::npos ||
      !FindFolderIdentity(archive.substr(0, separator), identity)) {
    return std::nullopt;
  }
  return identity;
}

std::vector<NewFile> ScanInputs(const std::vector<std::string>& paths,
                                const std::optional<platform::Identity>& archiveFolder,
                                const platform::Identity* archiveIdentity, int64_t archiveSize) {
  std::vector<NewFile> files;
  ScanState state{files, archiveIdentity, archiveSize, archiveFolder};
  for (const std::string& given : paths) {
    const std::string stored = StoredPath(given);
    if (stored.empty() || IsExistingFolder(stored)) {
      ScanFolder(state, stored);
      continue;
    }
    TSearchRec rec;
    if (SearchFirst(stored, faAnyFile, rec) != 0) Refuse(given, "no such file or folder");
    // A FIFO, a device, a broken link: there, but nothing to pack.
    if ((rec.attr & (faDirectory | faNotRegular)) != 0) Refuse(given, "not a regular file");
    // The file's own name as the folder lists it, as bundra stores names.
    const size_t folderEnd = stored.find_last_of('\\');
    AddFile(state,
            folderEnd == std::string::npos ? rec.name : stored.substr(0, folderEnd + 1) + rec.name,
            rec);
  }
  // As bundra refuses them: unpacked, one would take the other's place.
  const std::optional<CaseClash> clash =
      FindCaseClash(files.size(), [&files](size_t i) -> std::string_view { return files[i].path; });
  if (clash) {
    Refuse(files[clash->earlier].path + " and " + files[clash->later].path,
           "names equal ignoring case");
  }
  return files;
}

}  // namespace bundra
