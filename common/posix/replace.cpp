// Replacing a file on a POSIX host: the earlier file held open where the
// kernel's resolution of its name led, the new one made without a name in
// that file's folder and named only once it is complete and on the disk.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "error_codes.h"
#include "posix.h"

namespace gobtools::posix {

std::string DescriptorPath(int fd) {
  return std::string(OwnDescriptors) + "/" + std::to_string(fd);
}

namespace {

constexpr size_t MaxKernelPath = 4096;

platform::Identity IdentityFrom(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// The path of what a descriptor opened, as the kernel resolved it; empty
// when the system does not tell.
std::string KernelPath(int fd) {
  std::array<char, MaxKernelPath> path{};
  const ssize_t length = readlink(DescriptorPath(fd).c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size() || path[0] != '/') return "";
  return std::string(path.data(), static_cast<size_t>(length));
}

const char* FolderOrCurrent(const std::string& folder) {
  return folder.empty() ? "." : folder.c_str();
}

}  // namespace

}  // namespace gobtools::posix

namespace gobtools::platform {

using namespace posix;

int32_t OpenInPlace(RootState& root, const std::string& name, bool reading, OpenedFile& file,
                    std::string& path) {
  // Not O_CREAT, not O_TRUNC: only whether this run may write the file is
  // asked, and the kernel answers as it would for writing in place.
  const std::string named = posix::HostPath(root, name);
  const int fd = open(named.c_str(), (reading ? O_RDWR : O_WRONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENXIO ? ErrorCode::AccessDenied : OpeningCode(errno, named);
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return CodeOf(error);
  }
  // Only a regular file is an archive; a read-only one is refused even to
  // root, as Windows refuses it.
  if (!S_ISREG(status.st_mode) || (status.st_mode & 0222) == 0) {
    close(fd);
    return ErrorCode::AccessDenied;
  }
  // Where the kernel's path is unknown, the name itself: a link there then
  // fails the caller's check that the path leads to the file opened.
  path = KernelPath(fd);
  if (path.empty()) path = named;
  file = {fd, true, static_cast<int64_t>(status.st_size)};
  return 0;
}

int32_t HandleIdentity(Handle handle, Identity& identity) {
  struct stat status {};
  if (fstat(static_cast<int>(handle), &status) != 0) return CodeOf(errno);
  identity = IdentityFrom(status);
  return 0;
}

int32_t IdentityAt(const std::string& path, Identity& identity) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return CodeOf(errno);
  identity = IdentityFrom(status);
  return 0;
}

// A link leads to nothing where a part of its way is missing or is a file
// where a folder is needed.
bool IsDanglingLink(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) &&
         stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

int32_t FileIdentity(RootState& root, const std::string& name, Identity& identity, int64_t& size) {
  struct stat status {};
  if (stat(posix::HostPath(root, name).c_str(), &status) != 0) return CodeOf(errno);
  identity = IdentityFrom(status);
  size = status.st_size;
  return 0;
}

// O_TMPFILE, never with O_EXCL, which would forbid the link that names it.
// Linking it needs the kernel's names of descriptors: without them the
// caller makes a named temporary from the start.
int32_t CreateUnnamed(const std::string& folder, OpenedFile& file) {
  if (access(OwnDescriptors, X_OK) != 0) return NotSupported;
  const int fd = open(FolderOrCurrent(folder), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) return NotSupported;
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return ErrorCode::PathNotFound;
  if (fd < 0) return CodeOf(errno);
  file = {fd, true, 0};
  return 0;
}

int32_t LinkUnnamed(RootState& root, Handle handle, const std::string& path) {
  if (linkat(AT_FDCWD, DescriptorPath(static_cast<int>(handle)).c_str(), AT_FDCWD, path.c_str(),
             AT_SYMLINK_FOLLOW) != 0) {
    return errno == EEXIST ? ErrorCode::AlreadyExists : CodeOf(errno);
  }
  root.knowledge.NoteCreated(path);
  return 0;
}

int32_t AttributesOf(Handle handle, KeptAttributes& attributes) {
  struct stat status {};
  if (fstat(static_cast<int>(handle), &status) != 0) return CodeOf(errno);
  attributes = {status.st_mode & 0777, status.st_uid, status.st_gid};
  return 0;
}

// The permission bits always; the owner and group where the process may set
// them (root, or a group of the user's own), else they stay the process's.
int32_t GiveAttributes(Handle handle, const KeptAttributes& attributes) {
  const int fd = static_cast<int>(handle);
  if (fchown(fd, attributes.owner, attributes.group) != 0 && errno == EPERM &&
      fchown(fd, static_cast<uid_t>(-1), attributes.group) != 0 && errno != EPERM) {
    return CodeOf(errno);
  }
  // After the owner, whose change clears some bits.
  return fchmod(fd, attributes.permissions) == 0 ? 0 : CodeOf(errno);
}

int32_t GiveUsualPermissions(Handle handle) {
  // The umask can only be read by setting it: set back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return fchmod(static_cast<int>(handle), 0666 & ~mask) == 0 ? 0 : CodeOf(errno);
}

void RandomBytes(uint8_t* bytes, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled == count) return;
  // A kernel without getrandom: the clock and the process, which the
  // creation of the file, O_EXCL, still checks.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t mixed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32);
  for (; filled < count; ++filled) {
    mixed = mixed * 6364136223846793005u + 1442695040888963407u;
    bytes[filled] = static_cast<uint8_t>(mixed >> 56);
  }
}

int32_t Lock(Handle handle, bool wait) {
  const int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  int result = 0;
  do {
    result = flock(static_cast<int>(handle), operation);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return 0;
  return errno == EWOULDBLOCK ? LockHeld : CodeOf(errno);
}

void Pause(int milliseconds) {
  const timespec interval{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  nanosleep(&interval, nullptr);
}

int32_t Sync(Handle handle) {
  return fsync(static_cast<int>(handle)) == 0 ? 0 : CodeOf(errno);
}

int32_t SyncFolder(const std::string& folder) {
  const int fd = open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return CodeOf(errno);
  // Some file systems cannot sync a folder (EINVAL): nothing more to do there.
  const int32_t code = fsync(fd) == 0 || errno == EINVAL ? 0 : CodeOf(errno);
  close(fd);
  return code;
}

// The lock stays held until the new file has the name.
int32_t Replace(RootState& root, const std::string& from, const std::string& to, Handle held) {
  const int32_t code = rename(from.c_str(), to.c_str()) == 0 ? 0 : CodeOf(errno);
  close(static_cast<int>(held));
  if (code == 0) root.knowledge.NoteCreated(to);
  return code;
}

int32_t RenameNew(RootState& root, const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return ErrorCode::AlreadyExists;
    // A file system without the flag: a link fails on a name taken just the same.
    if (errno != EINVAL && errno != ENOSYS) return CodeOf(errno);
    if (link(from.c_str(), to.c_str()) != 0) {
      return errno == EEXIST ? ErrorCode::AlreadyExists : CodeOf(errno);
    }
    unlink(from.c_str());
  }
  root.knowledge.NoteCreated(to);
  return 0;
}

int32_t Exchange(RootState& root, const std::string& first, const std::string& second) {
  if (renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) {
    root.knowledge.NoteCreated(second);
    return 0;
  }
  if (errno == ENOENT) return ErrorCode::FileNotFound;
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return NotSupported;
  return CodeOf(errno);
}

}  // namespace gobtools::platform
