// Names on the volume as the programs' own system takes them: "\" between
// folders and letter case ignored, with the POSIX half's rules where a
// folder holds names that differ only in letter case. The volume holds no
// links, so a name leads outside the root only by its own parts.
#include <algorithm>
#include <cerrno>

#include "error_codes.h"
#include "path_parts.h"
#include "web.h"

namespace gobtools::web {

namespace {

// Every root in use: a name one of them makes or removes is news to the others.
std::vector<platform::RootState*> liveRoots;

}  // namespace

std::string Slashed(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Adds a slash only between a non-empty folder and the name: Join("", "x") gives "x", Join("/",
// "x") gives "/x", Join("a", "x") gives "a/x".
std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(name);
  return path;
}

// A path without a slash has an empty folder; a slash at the front keeps "/" as the folder, so
// "/x" splits into "/" and "x".
FolderAndLeaf SplitLast(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The kind is set only when the volume answers; on failure the negative answer is kept in error
// for CodeOf and IsError.
Found Stat(const std::string& path) {
  Found found;
  const int answer = web_stat(path.data(), path.size(), &found.status);
  if (answer < 0) {
    found.error = answer;
    return found;
  }
  found.kind = static_cast<VolumeKind>(static_cast<int>(found.status.kind));
  return found;
}

// Two statuses name the same file exactly when both device and index match.
platform::Identity IdentityOf(const WebStatus& status) {
  return {static_cast<uint64_t>(status.device), static_cast<uint64_t>(status.index)};
}

// Any ".." part counts as leaving, wherever it stands, as does a leading slash.
bool LeadsOutside(const std::string& slashed, const std::vector<std::string>& parts) {
  return (!slashed.empty() && slashed.front() == '/') ||
         std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// ---- The names in folders ----

FolderNames* NamesAt(platform::RootState& root, const std::string& hostFolder) {
  // Each folder is listed at most once per root; later calls answer from root.names until an entry
  // is dropped.
  const auto known = root.names.find(hostFolder);
  if (known != root.names.end()) return &known->second;
  size_t nameBytes = 0;
  const int count = web_list(hostFolder.data(), hostFolder.size(), &nameBytes);
  // A folder that cannot be listed gives nullptr, which callers turn into a missing-folder code.
  if (count < 0) return nullptr;
  std::string names(nameBytes, '\0');
  std::vector<uint32_t> lengths(static_cast<size_t>(count));
  std::vector<WebStatus> statuses(static_cast<size_t>(count));
  web_take_listing(names.data(), lengths.data(), statuses.data());
  FolderNames folder;
  size_t at = 0;
  // The names arrive packed end to end, and each length cuts the next one off.
  for (const uint32_t length : lengths) {
    folder.Remember(names.substr(at, length));
    at += length;
  }
  return &root.names.emplace(hostFolder, std::move(folder)).first->second;
}

void NoteCreated(const std::string& hostPath) {
  const auto [folder, leaf] = SplitLast(hostPath);
  for (platform::RootState* root : liveRoots) {
    const auto known = root->names.find(folder);
    // Only roots that already hold the folder's names learn of the new one; the others list the
    // folder when they first need it.
    if (known != root->names.end()) known->second.Remember(leaf);
  }
}

void NoteRemoved(const std::string& hostPath) {
  const auto [folder, leaf] = SplitLast(hostPath);
  for (platform::RootState* root : liveRoots) {
    const auto known = root->names.find(folder);
    if (known != root->names.end()) known->second.Forget(leaf);
    // The removed name may itself have been a folder with known names, so its own entry goes too.
    root->names.erase(hostPath);
  }
}

// Each part takes the spelling its folder already holds. With root "/data", "SUB\\a.txt" and a
// folder holding "sub", Stat("/data/SUB") fails with ENOENT, NamesAt("/data") finds "sub", and the
// walk goes on in "/data/sub".
std::string HostPath(platform::RootState& root, std::string_view name) {
  const std::string path = Slashed(name);
  const bool absolute = !path.empty() && path.front() == '/';
  std::string result = absolute ? "/" : root.folder;
  bool folderExists = true;
  for (const std::string& part : PathParts(path, "/")) {
    std::string next = Join(result, part);
    if (folderExists && part != "..") {
      // A folder whose names are known answers without asking the volume.
      const auto known = root.names.find(result);
      const FolderNames* names = known != root.names.end() ? &known->second : nullptr;
      if (names == nullptr) {
        const Found found = Stat(next);
        if (found.kind == VolumeKind::Missing) {
          names = IsError(found.error, ENOENT) ? NamesAt(root, result) : nullptr;
          // Once a folder is missing, the parts after it are joined as given, without asking the
          // volume.
          if (names == nullptr) folderExists = false;
        }
      }
      if (names != nullptr) {
        const std::string* spelling = names->Find(part);
        if (spelling != nullptr) {
          next = Join(result, *spelling);
        } else {
          folderExists = false;
        }
      }
    }
    result = std::move(next);
  }
  // Only an empty root folder can leave the result empty; a non-empty name then gives "." rather
  // than "".
  return result.empty() && !path.empty() ? "." : result;
}

}  // namespace gobtools::web

namespace gobtools::platform {

using namespace web;

// Every live root learns of the names any of them makes or removes.
RootStateOwner MakeRootState(const std::string& folder) {
  // The deleter takes the root out of liveRoots before freeing it, so NoteCreated and NoteRemoved
  // never visit a freed root.
  RootStateOwner state(new RootState{folder, {}}, [](RootState* gone) {
    std::erase(liveRoots, gone);
    delete gone;
  });
  liveRoots.push_back(state.get());
  return state;
}

std::string HostPath(RootState& root, const std::string& name) {
  return web::HostPath(root, name);
}

bool IsBelowRoot(RootState&, const std::string& name) {
  const std::string slashed = Slashed(name);
  return !slashed.empty() && !LeadsOutside(slashed, PathParts(slashed, "/"));
}

int32_t MakeFolder(RootState& root, const std::string& name) {
  const std::string slashed = Slashed(name);
  const std::vector<std::string> parts = PathParts(slashed, "/");
  // No parts means the root itself, which always exists.
  if (parts.empty()) return ErrorCode::AlreadyExists;
  if (LeadsOutside(slashed, parts)) return ErrorCode::AccessDenied;
  std::string parent;
  for (size_t i = 0; i + 1 < parts.size(); ++i) parent = Join(parent, parts[i]);
  const std::string folder = web::HostPath(root, parent);
  FolderNames* names = NamesAt(root, folder);
  if (names == nullptr) return ErrorCode::PathNotFound;
  // A name Find already knows in the folder is refused before the volume is asked.
  if (names->Find(parts.back()) != nullptr) return ErrorCode::AlreadyExists;
  const std::string path = Join(folder, parts.back());
  const int answer = web_make_folder(path.data(), path.size());
  if (answer < 0) return CodeOf(answer);
  // Remembering the name lets this root's later lookups see the folder without listing again.
  names->Remember(parts.back());
  return 0;
}

int32_t FileKind(RootState& root, const std::string& name) {
  const Found found = Stat(web::HostPath(root, name));
  // An existing folder answers AccessDenied and any other existing kind answers 0.
  if (found.kind == VolumeKind::Missing) return CodeOf(found.error);
  return found.kind == VolumeKind::Folder ? ErrorCode::AccessDenied : 0;
}

int32_t FolderIdentity(RootState& root, const std::string& name, Identity& identity) {
  const Found found = Stat(web::HostPath(root, name));
  if (found.kind == VolumeKind::Missing) return CodeOf(found.error);
  // Something that exists but is not a folder counts as a missing folder on the path.
  if (found.kind != VolumeKind::Folder) return ErrorCode::PathNotFound;
  identity = IdentityOf(found.status);
  return 0;
}

}  // namespace gobtools::platform
