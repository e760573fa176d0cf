// Folder listings on a POSIX host, in the fixed order of a case-insensitive
// file system, with the attribute bits the programs know.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "attributes.h"
#include "error_codes.h"
#include "fault_hook.h"
#include "listing_order.h"
#include "posix.h"
#include "wildcard.h"

namespace gobtools::posix {

namespace {

// "*.*" and "*" match every name, with a dot or without, as on Windows.
bool MatchesMask(std::string_view mask, std::string_view name) {
  return mask == "*.*" || mask == "*" || MatchesWildcard(mask, name);
}

using platform::FolderEntry;
using platform::Identity;

// An entry's kind, size and time, learnt from its name in the listed folder;
// 0, or the errno of a folder whose names can be read but not looked up.
int Describe(int folderFd, FolderEntry& entry, const Identity& folder,
             const std::vector<Identity>& listingsOpen) {
  const std::string& name = entry.name;
  if (name == "." || name == "..") {
    entry.attributes = faDirectory;
    return 0;
  }
  if (name.front() == '.') entry.attributes |= faHidden;
  struct stat status {};
  const int32_t injected = InjectedFault(Operation::Lookup);
  if (injected != 0 || fstatat(folderFd, name.c_str(), &status, 0) != 0) {
    const int error = injected != 0 ? LookupErrorOf(injected) : errno;
    FailIfOutOfMemory(error);
    // A folder that may be read but not entered: its files cannot be had.
    if (error == EACCES || error == EPERM || error == EIO) return error;
    entry.attributes |=
        faNotRegular;  // a broken link, a link loop, or gone since the folder was read
    return 0;
  }
  entry.time = static_cast<uint32_t>(status.st_mtime);
  if (S_ISDIR(status.st_mode)) {
    entry.attributes |= faDirectory;
    const Identity target{static_cast<uint64_t>(status.st_dev),
                          static_cast<uint64_t>(status.st_ino)};
    if (target == folder ||
        std::find(listingsOpen.begin(), listingsOpen.end(), target) != listingsOpen.end()) {
      entry.attributes |= faLinkLoop;
    }
  } else if (S_ISREG(status.st_mode)) {
    entry.attributes |= faArchive;
    if ((status.st_mode & 0222) == 0) entry.attributes |= faReadOnly;
    entry.size = static_cast<uint64_t>(status.st_size);
    entry.identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  } else {
    entry.attributes |= faNotRegular;
  }
  return 0;
}

}  // namespace

}  // namespace gobtools::posix

namespace gobtools::platform {

using namespace posix;

int32_t ListFolder(RootState& root, const std::string& pattern,
                   const std::vector<Identity>& listingsOpen, FolderListing& listing) {
  const size_t separator = pattern.find_last_of("\\/");
  std::string folder = root.folder;
  std::string_view mask = pattern;
  const std::string named = separator == std::string::npos ? "" : pattern.substr(0, separator);
  if (separator != std::string::npos) {
    folder = separator == 0 ? "/" : posix::HostPath(root, named);
    mask.remove_prefix(separator + 1);
  }
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    FailIfOutOfMemory(errno);
    return errno == ENOENT || errno == ENOTDIR ? ErrorCode::PathNotFound : CodeOf(errno);
  }
  // Its subfolders are looked up from here, whatever their depth.
  const std::vector<std::string> parts = PathParts(Slashed("", named), "/");
  if (separator != 0 && !parts.empty()) {
    root.knowledge.hostFolders.emplace(ExactKeyOf(parts, parts.size()), folder);
  }
  struct stat status {};
  fstat(dirfd(dir), &status);
  listing.folder = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  int error = 0;
  while (const dirent* raw = readdir(dir)) {
    FolderEntry entry{raw->d_name, 0, 0, 0, {}};
    if (!MatchesMask(mask, entry.name)) continue;
    error = Describe(dirfd(dir), entry, listing.folder, listingsOpen);
    if (error != 0) break;
    listing.entries.push_back(std::move(entry));
  }
  closedir(dir);
  if (error != 0) {
    listing.entries.clear();
    return CodeOf(error);
  }
  SortAsListed(listing.entries, mask);
  return listing.entries.empty() ? ErrorCode::FileNotFound : 0;
}

}  // namespace gobtools::platform
