// Names on a POSIX host as the programs' own system takes them: "\" between
// folders and letter case ignored. The names a run has seen live in one
// object, by folder identity; they only choose which spelling to ask for,
// and the kernel's resolution beneath the root decides where a name leads.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "error_codes.h"
#include "fault_hook.h"
#include "letter_case.h"
#include "posix.h"

namespace gobtools::posix {

namespace {

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

platform::Identity IdentityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// A stat that tests count as one step of a lookup.
int StatAt(int folder, const std::string& path, struct stat& status, int flags) {
  if (const int32_t injected = InjectedFault(Operation::Lookup); injected != 0) {
    errno = LookupErrorOf(injected);
    return -1;
  }
  return fstatat(folder, path.empty() ? "." : path.c_str(), &status, flags);
}

}  // namespace

bool IsLeavingError(int error) {
  return error == EXDEV || error == ELOOP;
}

std::string ExactKeyOf(const std::vector<std::string>& parts, size_t count) {
  std::string key;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) key += '/';
    key += parts[i];
  }
  return key;
}

std::string KeyOf(const std::vector<std::string>& parts, size_t count) {
  return UpperAscii(ExactKeyOf(parts, count));
}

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

// ---- The names in folders ----

FolderNames* FolderKnowledge::Names(int folder, const platform::Identity& identity) {
  const auto known = listings_.find(identity);
  if (known != listings_.end()) return &known->second;
  if (InjectedFault(Operation::Lookup) != 0) return nullptr;
  const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = readable < 0 ? nullptr : fdopendir(readable);
  if (dir == nullptr) {
    FailIfOutOfMemory(errno);
    if (readable >= 0) close(readable);
    return nullptr;
  }
  FolderNames names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.Remember(name);
  }
  closedir(dir);
  return &listings_.emplace(identity, std::move(names)).first->second;
}

FolderNames* FolderKnowledge::Names(const platform::Identity& identity) {
  const auto known = listings_.find(identity);
  return known == listings_.end() ? nullptr : &known->second;
}

FolderNames* FolderKnowledge::NamesAt(const std::string& hostFolder) {
  struct stat status {};
  if (StatAt(AT_FDCWD, hostFolder, status, 0) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
  const int folder =
      open(hostFolder.empty() ? "." : hostFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return nullptr;
  FolderNames* names = Names(folder, IdentityOf(status));
  close(folder);
  return names;
}

void FolderKnowledge::NoteCreated(const std::string& hostPath) {
  const auto [folder, name] = SplitLast(hostPath);
  struct stat status {};
  if (stat(folder.empty() ? "." : folder.c_str(), &status) != 0) return;
  const auto known = listings_.find(IdentityOf(status));
  if (known != listings_.end()) known->second.Remember(name);
}

// ---- Resolving beneath the root ----

namespace {

// Opens a folder's path beneath the root, learns its identity and reads its
// names once; the descriptor lives only as long as that.
Resolution OpenFolder(platform::RootState& root, const std::string& text) {
  Resolution folder;
  folder.text = text;
  const int fd = OpenBeneath(RootDescriptor(root), text, O_PATH | O_DIRECTORY);
  if (fd < 0) {
    folder.error = errno;
    folder.outcome = IsLeavingError(errno)                 ? Resolution::Outcome::Outside
                     : errno == ENOENT || errno == ENOTDIR ? Resolution::Outcome::Missing
                                                           : Resolution::Outcome::Failed;
    return folder;
  }
  struct stat status {};
  if (fstat(fd, &status) == 0) {
    folder.identity = IdentityOf(status);
    folder.outcome = Resolution::Outcome::Found;
    root.knowledge.Names(fd, folder.identity);
  }
  close(fd);
  return folder;
}

Resolution Root(platform::RootState& root) {
  Resolution folder;
  const int fd = RootDescriptor(root);
  if (!root.identity) {
    struct stat status {};
    if (fd == -1 || fstatat(fd, ".", &status, 0) != 0) {
      folder.outcome = Resolution::Outcome::Failed;
      folder.error = errno;
      return folder;
    }
    root.identity = IdentityOf(status);
  }
  folder.identity = *root.identity;
  folder.outcome = Resolution::Outcome::Found;
  root.knowledge.Names(fd, folder.identity);
  return folder;
}

}  // namespace

Resolution ResolveFolder(platform::RootState& root, const std::vector<std::string>& parts,
                         size_t count) {
  if (count == 0) return Root(root);
  FolderKnowledge& knowledge = root.knowledge;
  // By the name as written: with both "data" and "Data" on disk, each keeps its own.
  const std::string key = ExactKeyOf(parts, count);
  // The spellings and identity found for an earlier entry. Only the kernel's
  // opening of the entry's own path decides where it leads.
  const auto spelled = knowledge.spellings.find(key);
  if (spelled != knowledge.spellings.end()) {
    if (spelled->second.identity) {
      return {Resolution::Outcome::Found, *spelled->second.identity, spelled->second.text};
    }
    Resolution folder = OpenFolder(root, spelled->second.text);
    if (folder.outcome == Resolution::Outcome::Found) spelled->second.identity = folder.identity;
    if (folder.outcome != Resolution::Outcome::Missing) return folder;
    knowledge.spellings.erase(spelled);
  }
  // Part by part: each folder's names choose the spelling of the next part.
  Resolution folder = Root(root);
  for (size_t i = 0; i < count && folder.outcome == Resolution::Outcome::Found; ++i) {
    const FolderNames* names = knowledge.Names(folder.identity);
    const std::string* spelling = names != nullptr ? names->Find(parts[i]) : nullptr;
    folder = OpenFolder(root, Join(folder.text, spelling ? *spelling : parts[i]));
  }
  if (folder.outcome == Resolution::Outcome::Found) {
    knowledge.spellings[key] = {folder.text, folder.identity};
  }
  return folder;
}

// The host path of a name, for openings that need no check beneath the
// root: "\" becomes "/", and each part that does not exist as written takes
// the name of a variant in its folder that differs only in ASCII letter case.
// The walk starts from the deepest folder of the name already known.
std::string HostPath(platform::RootState& root, std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  const bool absolute = !path.empty() && path.front() == '/';
  const std::vector<std::string> parts = PathParts(path, "/");
  std::string result = absolute ? "/" : root.folder;
  size_t from = 0;
  FolderKnowledge& knowledge = root.knowledge;
  if (!absolute) {
    for (size_t count = parts.size(); count > 0; --count) {
      const auto known = knowledge.hostFolders.find(ExactKeyOf(parts, count));
      if (known != knowledge.hostFolders.end()) {
        result = known->second;
        from = count;
        break;
      }
    }
  }
  bool folderExists = true;
  for (size_t i = from; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string next = Join(result, part);
    if (folderExists && part != "..") {
      struct stat status {};
      if (StatAt(AT_FDCWD, next, status, AT_SYMLINK_NOFOLLOW) != 0) {
        const FolderNames* names = errno == ENOENT ? knowledge.NamesAt(result) : nullptr;
        const std::string* variant = names != nullptr ? names->Find(part) : nullptr;
        if (variant != nullptr) {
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

}  // namespace gobtools::posix

namespace gobtools::platform {

using namespace posix;

RootStateOwner MakeRootState(const std::string& folder) {
  return {new RootState(folder), [](RootState* state) { delete state; }};
}

RootState::~RootState() {
  if (fd >= 0) close(fd);
}

std::string HostPath(RootState& root, const std::string& name) {
  return posix::HostPath(root, name);
}

bool IsBelowRoot(RootState& root, const std::string& name) {
  const std::string slashed = Slashed("", name);
  if (slashed.empty() || slashed.front() == '/') return false;
  const std::vector<std::string> parts = PathParts(slashed, "/");
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return false;
  if (parts.empty()) return true;
  const Resolution folder = ResolveFolder(root, parts, parts.size() - 1);
  if (folder.outcome == Resolution::Outcome::Outside) return false;
  // Folders still to be made are made beneath the root, and nothing is in them yet;
  // where the system could not tell, the opening that follows fails and says why.
  if (folder.outcome != Resolution::Outcome::Found) return true;
  // The kernel resolves the whole path beneath the root, links included; a
  // name not there yet is made beneath it.
  const FolderNames* names = root.knowledge.Names(folder.identity);
  const std::string* spelling = names != nullptr ? names->Find(parts.back()) : nullptr;
  const int found = OpenBeneath(RootDescriptor(root),
                                Join(folder.text, spelling ? *spelling : parts.back()), O_PATH);
  if (found >= 0) {
    close(found);
    return true;
  }
  return !IsLeavingError(errno);
}

int32_t MakeFolder(RootState& root, const std::string& name) {
  FolderKnowledge& knowledge = root.knowledge;
  const std::vector<std::string> parts = PathParts(Slashed("", name), "/");
  if (parts.empty()) return ErrorCode::AlreadyExists;
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return ErrorCode::AccessDenied;
  const std::string key = KeyOf(parts, parts.size());
  // Every entry in a folder asks for it again; once it is there, it is known.
  if (knowledge.made.contains(key)) return ErrorCode::AlreadyExists;
  const Resolution parent = ResolveFolder(root, parts, parts.size() - 1);
  if (parent.outcome == Resolution::Outcome::Outside) return ErrorCode::AccessDenied;
  if (parent.outcome == Resolution::Outcome::Missing) return ErrorCode::PathNotFound;
  if (parent.outcome == Resolution::Outcome::Failed) return CodeOf(parent.error);
  FolderNames* names = knowledge.Names(parent.identity);
  const std::string* spelling = names != nullptr ? names->Find(parts.back()) : nullptr;
  const std::string leaf = spelling != nullptr ? *spelling : parts.back();
  // Made in the parent as the kernel resolves it beneath the root.
  const int at = OpenBeneath(RootDescriptor(root), parent.text, O_PATH | O_DIRECTORY);
  if (at < 0) return IsLeavingError(errno) ? ErrorCode::AccessDenied : CodeOf(errno);
  int32_t code = 0;
  if (spelling == nullptr && mkdirat(at, leaf.c_str(), 0777) == 0) {
    if (names != nullptr) names->Remember(leaf);
  } else {
    const int error = spelling != nullptr ? EEXIST : errno;
    struct stat status {};
    code = error == EEXIST ? ErrorCode::AlreadyExists : CodeOf(error);
    if (error != EEXIST || fstatat(at, leaf.c_str(), &status, 0) != 0 || !S_ISDIR(status.st_mode)) {
      close(at);
      return code;
    }
  }
  close(at);
  knowledge.made.insert(key);
  knowledge.spellings[ExactKeyOf(parts, parts.size())] = {Join(parent.text, leaf), std::nullopt};
  return code;
}

int32_t FileKind(RootState& root, const std::string& name) {
  struct stat status {};
  if (StatAt(AT_FDCWD, posix::HostPath(root, name), status, 0) != 0) return CodeOf(errno);
  return S_ISDIR(status.st_mode) ? ErrorCode::AccessDenied : 0;
}

int32_t FolderIdentity(RootState& root, const std::string& name, Identity& identity) {
  struct stat status {};
  if (StatAt(AT_FDCWD, posix::HostPath(root, name), status, 0) != 0) return CodeOf(errno);
  if (!S_ISDIR(status.st_mode)) return ErrorCode::PathNotFound;
  identity = IdentityOf(status);
  return 0;
}

}  // namespace gobtools::platform
