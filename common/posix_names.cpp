// Names on a POSIX host as the programs' own system takes them: "\" between
// folders, letter case ignored, and the folders a run made or found kept in
// one object. Also the questions about names: existence, identity, and
// whether a name stays below the root.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "command_line.h"
#include "failure.h"
#include "posix.h"

namespace bundra::posix {

namespace {

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The parts of a "/"-separated path, without empty ones and without ".":
// "." names the folder itself, and kept it would make a second name, and a
// second cache entry, for one folder.
std::vector<std::string_view> PartsOf(const std::string& path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    start = end + 1;
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

// The name in the folder that differs from the given one only in ASCII case.
std::optional<std::string> CaseVariant(const std::string& folder, std::string_view name) {
  const FolderNames* names = Knowledge().Names(folder);
  if (names == nullptr) return std::nullopt;
  const auto found = names->byUpper.find(UpperAscii(name));
  if (found == names->byUpper.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(name);
  return path;
}

FolderAndLeaf SplitLast(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return {ParentOf(path), slash == std::string::npos ? path : path.substr(slash + 1)};
}

std::string Slashed(const std::string& root, std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (root.empty() || (!path.empty() && path.front() == '/')) return path;
  return Join(root, path);
}

bool IsPlainPath(const std::string& path) {
  return !path.empty() && path.back() != '/' && path.find("//") == std::string::npos;
}

// By the bytes with a..z upper-cased, ties broken by the raw bytes.
bool ListsBefore(const std::string& a, const std::string& b) {
  const std::string upperA = UpperAscii(a);
  const std::string upperB = UpperAscii(b);
  const auto asBytes = [](const std::string& s) {
    return std::basic_string_view<unsigned char>(reinterpret_cast<const unsigned char*>(s.data()),
                                                 s.size());
  };
  if (upperA != upperB) return asBytes(upperA) < asBytes(upperB);
  return asBytes(a) < asBytes(b);
}

std::string HostPath(const std::string& root, std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  const bool absolute = !path.empty() && path.front() == '/';
  std::string result = absolute ? "/" : root;
  bool folderExists = true;
  for (const std::string_view part : PartsOf(path)) {
    std::string next = Join(result, part);
    if (folderExists && part != "..") {
      struct stat status {};
      if (lstat(next.c_str(), &status) != 0) {
        const auto variant = errno == ENOENT ? CaseVariant(result, part) : std::nullopt;
        if (variant) {
          next = Join(result, *variant);
        } else {
          folderExists = false;
        }
      }
    }
    result = std::move(next);
  }
  return result.empty() && !path.empty() ? "." : result;
}

// ---- What a run knows about folders ----

void FolderNames::Remember(const std::string& name) {
  auto [it, added] = byUpper.try_emplace(UpperAscii(name), name);
  if (!added && ListsBefore(name, it->second)) it->second = name;  // the first variant listed wins
}

bool FolderNames::Holds(std::string_view name) const {
  return byUpper.contains(UpperAscii(name));
}

FolderNames* FolderKnowledge::Cached(const std::string& hostFolder) {
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->folder == hostFolder) {
      recent_.splice(recent_.begin(), recent_, it);
      return &recent_.front();
    }
  }
  return nullptr;
}

FolderNames* FolderKnowledge::Names(const std::string& hostFolder) {
  if (FolderNames* cached = Cached(hostFolder)) return cached;
  DIR* dir = opendir(hostFolder.empty() ? "." : hostFolder.c_str());
  if (dir == nullptr) {
    FailIfOutOfMemory(errno);
    return nullptr;
  }
  FolderNames names{hostFolder, {}};
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.Remember(name);
  }
  closedir(dir);
  recent_.push_front(std::move(names));
  if (recent_.size() > CacheSize) recent_.pop_back();
  return &recent_.front();
}

void FolderKnowledge::NoteCreated(const std::string& hostPath) {
  const auto [folder, name] = SplitLast(hostPath);
  if (FolderNames* names = Cached(folder)) names->Remember(name);
}

void FolderKnowledge::Reset() {
  recent_.clear();
  made.clear();
  below.clear();
}

FolderKnowledge& Knowledge() {
  static FolderKnowledge knowledge;
  return knowledge;
}

// ---- Below the root ----

namespace {

// Whether an existing host path leads, through its links, to a place below
// the root. A broken link has no real path: what it names would be made
// wherever it points.
bool RealPathIsBelow(const std::string& root, const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  const std::unique_ptr<char, decltype(&free)> here(
      realpath(root.empty() ? "." : root.c_str(), nullptr), &free);
  if (!real || !here) return false;
  const std::string_view target(real.get());
  const std::string_view folder(here.get());
  if (folder == "/") return true;
  return target == folder || (target.starts_with(folder) && target.size() > folder.size() &&
                              target[folder.size()] == '/');
}

// A name of plain parts: no ".", "..", empty or absolute part to resolve.
bool HasPlainParts(const std::string& path) {
  if (!IsPlainPath(path) || path.front() == '/') return false;
  const std::string framed = "/" + path + "/";
  return framed.find("/./") == std::string::npos && framed.find("/../") == std::string::npos;
}

// The last part of a name in a folder known to lie below: a link there is
// followed to see where it leads; a part that does not exist in any letter
// case makes a new file here.
bool IsLeafBelow(const std::string& root, const std::string& hostFolder, std::string_view leaf) {
  const FolderNames* names = Knowledge().Names(hostFolder);
  if (names != nullptr && !names->Holds(leaf)) return true;
  std::string host = Join(hostFolder, leaf);
  struct stat status {};
  if (lstat(host.c_str(), &status) != 0) {
    if (errno != ENOENT) return false;
    const auto variant = CaseVariant(hostFolder, leaf);
    if (!variant) return true;
    host = Join(hostFolder, *variant);
    if (lstat(host.c_str(), &status) != 0) return errno == ENOENT;
  }
  return !S_ISLNK(status.st_mode) || RealPathIsBelow(root, host);
}

}  // namespace

}  // namespace bundra::posix

namespace bundra::platform {

using namespace posix;

std::string HostPath(const std::string& root, const std::string& name) {
  return posix::HostPath(root, name);
}

bool IsBelowRoot(const std::string& root, const std::string& name) {
  const std::string key = Slashed("", name);
  if (key.empty() || key.front() == '/') return false;
  const bool plain = HasPlainParts(key);
  const auto [folderKey, leaf] = SplitLast(key);
  if (plain) {
    if (folderKey.empty()) return IsLeafBelow(root, root, leaf);
    const auto known = Knowledge().below.find(folderKey);
    if (known != Knowledge().below.end()) return IsLeafBelow(root, known->second, leaf);
  }
  const std::string path = posix::HostPath(root, name);
  std::string relative = root.empty() ? path : path.substr(root.size());
  // Only a link among the parts that exist can lead elsewhere.
  std::string prefix = root;
  std::string deepest;
  bool throughLink = false;
  for (const std::string_view part : PartsOf(relative)) {
    if (part == "..") return false;
    prefix = Join(prefix, part);
    struct stat status {};
    if (lstat(prefix.c_str(), &status) != 0) break;
    throughLink = throughLink || S_ISLNK(status.st_mode);
    deepest = prefix;
  }
  if (throughLink) return RealPathIsBelow(root, deepest);
  // Its folder, made or found below, needs no second look for later entries.
  if (plain) Knowledge().below.emplace(folderKey, ParentOf(path));
  return true;
}

int32_t MakeFolder(const std::string& root, const std::string& name) {
  const std::string key = Slashed("", name);
  // Every entry in a folder asks for it again; once it is there, it is known.
  if (Knowledge().made.contains(key)) return ErrorCode::AlreadyExists;
  const std::string path = posix::HostPath(root, name);
  if (mkdir(path.c_str(), 0777) == 0) {
    Knowledge().NoteCreated(path);
    Knowledge().made.emplace(key, path);
    return 0;
  }
  const int error = errno;
  struct stat status {};
  if (error == EEXIST && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    Knowledge().made.emplace(key, path);
    return ErrorCode::AlreadyExists;
  }
  return error == EEXIST ? ErrorCode::AlreadyExists : CodeOf(error);
}

int32_t FileKind(const std::string& root, const std::string& name) {
  struct stat status {};
  if (stat(posix::HostPath(root, name).c_str(), &status) != 0) return CodeOf(errno);
  return S_ISDIR(status.st_mode) ? ErrorCode::AccessDenied : 0;
}

int32_t FolderIdentity(const std::string& root, const std::string& name, Identity& identity) {
  struct stat status {};
  if (stat(posix::HostPath(root, name).c_str(), &status) != 0) return CodeOf(errno);
  if (!S_ISDIR(status.st_mode)) return ErrorCode::PathNotFound;
  identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return 0;
}

void ForgetFolders() {
  Knowledge().Reset();
}

}  // namespace bundra::platform
