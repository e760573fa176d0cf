// Files on a POSIX host with the rules of the programs' own system: a
// read-only file refuses writing, a folder or a FIFO is no file, and a file
// open here shares reading only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "error_codes.h"
#include "name_rules.h"
#include "posix.h"

namespace gobtools::posix {

namespace {

// A file open here shares reading only: while it is open, no opening that
// writes may take it, and while it is written, no other opening may. As
// Win32 keeps share modes for the system, the table is the process's, across
// every root: it is not the record of a root's open files, which the shared
// half keeps.
struct OpenRecord {
  int fd;
  dev_t device;
  ino_t inode;
  bool writing;
  bool identified;  // device and inode are filled in; a file just created needs them only later
};
std::vector<OpenRecord> shareTable;

bool IsShared(const struct stat& status, bool writing) {
  return std::any_of(shareTable.begin(), shareTable.end(), [&](OpenRecord& record) {
    struct stat own {};
    if (!record.identified && fstat(record.fd, &own) == 0) {
      record.device = own.st_dev;
      record.inode = own.st_ino;
      record.identified = true;
    }
    return record.identified && record.device == status.st_dev && record.inode == status.st_ino &&
           (writing || record.writing);
  });
}

// Finishes an opening on a descriptor whose status is known: refuses what
// cannot be a file here, then records it. Returns 0 or the error code, with
// the descriptor closed.
int32_t AcceptDescriptor(int fd, const struct stat& status, bool writing, bool empty,
                         platform::OpenedFile& file) {
  // Only a regular file is a file here: a folder is refused as Windows
  // refuses it, a FIFO or socket would block, and a device gives endless
  // or random bytes.
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return ErrorCode::AccessDenied;
  }
  if (IsShared(status, writing)) {
    close(fd);
    return ErrorCode::SharingViolation;
  }
  if (empty && status.st_size > 0 && ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    return CodeOf(error);
  }
  shareTable.push_back({fd, status.st_dev, status.st_ino, writing, true});
  file = {fd, true, empty ? 0 : static_cast<int64_t>(status.st_size)};
  return 0;
}

int32_t AcceptDescriptor(int fd, bool writing, platform::OpenedFile& file) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return CodeOf(error);
  }
  return AcceptDescriptor(fd, status, writing, false, file);
}

// What keeps an existing file from being emptied, in this order: a file open
// here (the archive itself), then a folder or a read-only file (even for
// root, as Windows refuses it); 0 when nothing does.
int32_t RefusalToEmpty(const struct stat& status) {
  if (IsShared(status, true)) return ErrorCode::SharingViolation;
  // A folder answers as an opening of it for writing does.
  if (S_ISDIR(status.st_mode)) return CodeOf(EISDIR);
  if (!S_ISREG(status.st_mode) || (status.st_mode & 0222) == 0) return ErrorCode::AccessDenied;
  return 0;
}

// An opening for writing that the system refused before any descriptor
// existed (a read-only file, for a user other than root): a file open here
// still answers as the archive itself, learnt from a descriptor that
// neither reads nor writes.
int32_t RefusalWithoutDescriptor(int root, const std::string& path, int error) {
  if (error == EXDEV || error == ELOOP) return ErrorCode::AccessDenied;
  if (error != EACCES && error != EPERM) return CodeOf(error);
  const int fd = OpenBeneath(root, path, O_PATH);
  struct stat status {};
  const bool shared = fd >= 0 && fstat(fd, &status) == 0 && IsShared(status, true);
  if (fd >= 0) close(fd);
  return shared ? ErrorCode::SharingViolation : CodeOf(error);
}

// Removes a name beneath the root and creates a new, empty file in its place.
int32_t ReplaceFresh(int root, const std::string& path, platform::OpenedFile& file) {
  const auto [folderText, leaf] = SplitLast(path);
  const int folder = OpenBeneath(root, folderText, O_PATH | O_DIRECTORY);
  if (folder < 0) return errno == EXDEV || errno == ELOOP ? ErrorCode::AccessDenied : CodeOf(errno);
  int fd = -1;
  if (unlinkat(folder, leaf.c_str(), 0) == 0) {
    fd = OpenBeneath(folder, leaf, O_RDWR | O_CREAT | O_EXCL, 0666);
  }
  const int error = errno;
  close(folder);
  if (fd < 0) return error == EXDEV || error == ELOOP ? ErrorCode::AccessDenied : CodeOf(error);
  shareTable.push_back({fd, 0, 0, true, false});
  file = {fd, true, 0};
  return 0;
}

// The kernel cannot copy between these two files; the buffer can.
bool KernelCopyUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF;
}

// Gives a file in a folder another name there unless that name is taken:
// 0, or the errno (EEXIST for a name taken).
int RenameNoReplace(int folder, const std::string& from, const std::string& to) {
  return renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// A file system that cannot rename without replacing.
bool IsNoReplaceUnsupported(int error) {
  return error == EINVAL || error == ENOSYS;
}

// What keeps a taken name in a folder from being replaced by a new file, as
// an opening for writing judges it; a link is not followed but looked
// through, and one that leads outside sets outside. 0 when nothing does, and
// when the name has gone meanwhile.
int32_t RefusalToReplace(int folder, const std::string& leaf, bool& outside) {
  struct stat status {};
  if (fstatat(folder, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (!S_ISLNK(status.st_mode)) return RefusalToEmpty(status);
  // Where a link leads, beneath the root or not, is not this file's place.
  const int led = OpenBeneath(folder, leaf, O_PATH | O_CLOEXEC);
  if (led < 0 && IsLeavingError(errno)) outside = true;
  if (led >= 0) close(led);
  return 0;
}

// A folder missing on a name's path, as the host says why: a file in its
// place (ENOTDIR), or nothing there.
int32_t MissingFolderCode(const Resolution& folder) {
  return folder.error == ENOTDIR ? CodeOf(ENOTDIR) : ErrorCode::PathNotFound;
}

// A name that ends in a separator or a "." part names a folder: as on
// Windows, an existing folder there refuses to be opened as a file
// (EISDIR), a file in its place is a folder missing on the path (ENOTDIR),
// and nothing is made.
int32_t FolderNameRefusal(platform::RootState& root, const std::vector<std::string>& parts,
                          platform::PreparedFile& prepared) {
  const Resolution folder = ResolveFolder(root, parts, parts.size());
  switch (folder.outcome) {
    case Resolution::Outcome::Found:
      return CodeOf(EISDIR);
    case Resolution::Outcome::Outside:
      prepared.outside = true;
      return 0;
    case Resolution::Outcome::Missing:
      return MissingFolderCode(folder);
    case Resolution::Outcome::Failed:
      break;
  }
  return CodeOf(folder.error);
}

}  // namespace

}  // namespace gobtools::posix

namespace gobtools::platform {

using namespace posix;

int32_t OpenForReading(RootState& root, const std::string& name, OpenedFile& file) {
  // Only read, so opened for reading only: read-only files open too. Most
  // names exist as written; the search for another letter case comes after.
  constexpr int Flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  std::string path = Slashed(root.folder, name);
  const bool plain = IsPlainPath(path);
  int fd = plain ? open(path.c_str(), Flags) : -1;
  if (!plain || (fd < 0 && errno == ENOENT)) {
    path = posix::HostPath(root, name);
    fd = open(path.c_str(), Flags);
  }
  if (fd < 0) return OpeningCode(errno, path);
  return AcceptDescriptor(fd, false, file);
}

// Opened as the kernel resolves the name beneath the root, once, in the
// spelling the folder's known names give: a link put in place meanwhile
// makes the opening fail rather than lead the data outside. A new name takes
// one O_EXCL call; an existing one, in any letter case, keeps its name, and
// is judged on its descriptor, never on the name, which another program may
// point elsewhere in the meantime. Nothing is emptied or replaced here.
int32_t PrepareWriting(RootState& root, const std::string& name, PreparedFile& prepared) {
  prepared = PreparedFile{};
  const std::string slashed = Slashed("", name);
  const std::vector<std::string> parts = PathParts(slashed, "/");
  if (parts.empty() || slashed.front() == '/' ||
      std::find(parts.begin(), parts.end(), "..") != parts.end()) {
    prepared.outside = true;
    return 0;
  }
  if (JudgeStoredName(slashed) == StoredName::Folder) {
    return FolderNameRefusal(root, parts, prepared);
  }
  FolderKnowledge& knowledge = root.knowledge;
  const Resolution folder = ResolveFolder(root, parts, parts.size() - 1);
  if (folder.outcome == Resolution::Outcome::Outside) {
    prepared.outside = true;
    return 0;
  }
  if (folder.outcome == Resolution::Outcome::Missing) return MissingFolderCode(folder);
  if (folder.outcome == Resolution::Outcome::Failed) return CodeOf(folder.error);
  const int at = RootDescriptor(root);
  FolderNames* names = knowledge.Names(folder.identity);
  const std::string* known = names != nullptr ? names->Find(parts.back()) : nullptr;
  prepared.path = Join(folder.text, known != nullptr ? *known : parts.back());
  if (known == nullptr) {
    // Such a file cannot be read-only, shared or a folder, and needs no emptying.
    const int fd = OpenBeneath(at, prepared.path, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      if (names != nullptr) names->Remember(parts.back());
      shareTable.push_back({fd, 0, 0, true, false});
      prepared.kind = PreparedFile::Kind::Created;
      prepared.file = {fd, true, 0};
      return 0;
    }
    if (IsLeavingError(errno)) {
      prepared.outside = true;
      return 0;
    }
    if (errno != EEXIST) return CodeOf(errno);
  }
  const int fd = OpenBeneath(at, prepared.path, O_RDWR | O_CREAT | O_NONBLOCK, 0666);
  if (fd < 0 && IsLeavingError(errno)) {
    prepared.outside = true;
    return 0;
  }
  if (fd < 0) return RefusalWithoutDescriptor(at, prepared.path, errno);
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return CodeOf(error);
  }
  if (const int32_t refusal = RefusalToEmpty(status); refusal != 0) {
    close(fd);
    return refusal;
  }
  // A file with another name elsewhere, perhaps outside, is not written
  // through: a fresh file will take its name.
  if (status.st_nlink > 1) {
    close(fd);
    prepared.kind = PreparedFile::Kind::Replaced;
    return 0;
  }
  if (const int32_t code = AcceptDescriptor(fd, status, true, false, prepared.file); code != 0) {
    return code;
  }
  prepared.kind = PreparedFile::Kind::Existing;
  return 0;
}

int32_t FinishWriting(RootState& root, PreparedFile& prepared, OpenedFile& file) {
  const PreparedFile::Kind kind = prepared.kind;
  prepared.kind = PreparedFile::Kind::None;
  if (kind == PreparedFile::Kind::Replaced)
    return ReplaceFresh(RootDescriptor(root), prepared.path, file);
  if (kind == PreparedFile::Kind::Existing && prepared.file.size > 0 &&
      ftruncate(static_cast<int>(prepared.file.handle), 0) != 0) {
    const int error = errno;
    Close(prepared.file.handle);
    return CodeOf(error);
  }
  file = prepared.file;
  file.size = 0;
  return 0;
}

void AbandonWriting(RootState& root, PreparedFile& prepared) {
  const PreparedFile::Kind kind = prepared.kind;
  prepared.kind = PreparedFile::Kind::None;
  if (kind != PreparedFile::Kind::Created && kind != PreparedFile::Kind::Existing) return;
  const int fd = static_cast<int>(prepared.file.handle);
  if (kind == PreparedFile::Kind::Created) {
    // Removed only while the name still leads to the file made for it.
    const auto [folderText, leaf] = SplitLast(prepared.path);
    const int folder = OpenBeneath(RootDescriptor(root), folderText, O_PATH | O_DIRECTORY);
    struct stat made {};
    struct stat named {};
    if (folder >= 0 && fstat(fd, &made) == 0 &&
        fstatat(folder, leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        made.st_dev == named.st_dev && made.st_ino == named.st_ino) {
      unlinkat(folder, leaf.c_str(), 0);
    }
    if (folder >= 0) close(folder);
  }
  Close(prepared.file.handle);
}

// Resolved as PrepareWriting resolves the name; a name taken is judged as it
// judges an existing file, on what the name leads to just before the rename
// that replaces it. The rename itself never follows a link, so nothing is
// written outside.
int32_t PutInPlace(RootState& root, const std::string& temporary, const std::string& name,
                   bool replace, bool& outside) {
  outside = false;
  const std::string slashed = Slashed("", name);
  const std::vector<std::string> parts = PathParts(slashed, "/");
  if (parts.empty() || slashed.front() == '/' ||
      std::find(parts.begin(), parts.end(), "..") != parts.end()) {
    outside = true;
    return 0;
  }
  const Resolution resolved = ResolveFolder(root, parts, parts.size() - 1);
  if (resolved.outcome == Resolution::Outcome::Outside) {
    outside = true;
    return 0;
  }
  if (resolved.outcome == Resolution::Outcome::Missing) return ErrorCode::PathNotFound;
  if (resolved.outcome == Resolution::Outcome::Failed) return CodeOf(resolved.error);
  FolderNames* names = root.knowledge.Names(resolved.identity);
  const std::string* known = names != nullptr ? names->Find(parts.back()) : nullptr;
  const std::string leaf = known != nullptr ? *known : parts.back();
  const std::string temporaryLeaf = SplitLast(Slashed("", temporary)).leaf;
  const int folder =
      OpenBeneath(RootDescriptor(root), resolved.text, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    if (IsLeavingError(errno)) outside = true;
    return outside ? 0 : CodeOf(errno);
  }
  // Most names are new: the rename that replaces nothing needs no judging,
  // and only a name found taken is judged before it is replaced.
  int32_t code = 0;
  int error = RenameNoReplace(folder, temporaryLeaf, leaf);
  if (replace && (error == EEXIST || IsNoReplaceUnsupported(error))) {
    code = RefusalToReplace(folder, leaf, outside);
    if (code == 0 && !outside) {
      error = renameat(folder, temporaryLeaf.c_str(), folder, leaf.c_str()) == 0 ? 0 : errno;
    }
  }
  if (code == 0 && !outside) {
    if (error == EEXIST) {
      code = ErrorCode::AlreadyExists;
    } else if (error != 0) {
      code = CodeOf(error);
    } else if (names != nullptr) {
      names->Remember(leaf);
    }
  }
  close(folder);
  return code;
}

// Its path beneath the root, in the spellings on disk that the resolution found.
std::string PreparedHostPath(RootState& root, const PreparedFile& prepared) {
  return Join(root.folder, prepared.path);
}

int32_t CreateExclusive(RootState& root, const std::string& name, OpenedFile& file) {
  const std::string path = posix::HostPath(root, name);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) return ErrorCode::AlreadyExists;
  if (fd < 0) return OpeningCode(errno, path);
  root.knowledge.NoteCreated(path);
  return AcceptDescriptor(fd, true, file);
}

int32_t StandardFile(int which, Handle& handle) {
  handle = which == 0 ? STDIN_FILENO : STDOUT_FILENO;
  return 0;
}

int32_t ReadAt(Handle handle, void* buffer, size_t count, int64_t position, size_t& done) {
  const int fd = static_cast<int>(handle);
  const ssize_t got = position >= 0 ? pread(fd, buffer, count, position) : read(fd, buffer, count);
  if (got < 0) return CodeOf(errno);
  done = static_cast<size_t>(got);
  return 0;
}

int32_t WriteAt(Handle handle, const void* buffer, size_t count, int64_t position, size_t& done) {
  const int fd = static_cast<int>(handle);
  const ssize_t put =
      position >= 0 ? pwrite(fd, buffer, count, position) : write(fd, buffer, count);
  if (put < 0) return CodeOf(errno);
  done = static_cast<size_t>(put);
  return 0;
}

int32_t Seek(Handle handle, int64_t position) {
  return lseek(static_cast<int>(handle), position, SEEK_SET) < 0 ? CodeOf(errno) : 0;
}

int32_t SizeOf(Handle handle, int64_t& size) {
  struct stat status {};
  if (fstat(static_cast<int>(handle), &status) != 0) return CodeOf(errno);
  size = status.st_size;
  return 0;
}

int32_t CopyRange(Handle from, int64_t fromPosition, Handle to, int64_t toPosition, size_t count,
                  size_t& done) {
  loff_t in = fromPosition;
  loff_t out = toPosition;
  const ssize_t moved =
      copy_file_range(static_cast<int>(from), &in, static_cast<int>(to), &out, count, 0);
  if (moved < 0) return KernelCopyUnsupported(errno) ? NotSupported : CodeOf(errno);
  done = static_cast<size_t>(moved);
  return 0;
}

int32_t Close(Handle handle) {
  const int fd = static_cast<int>(handle);
  std::erase_if(shareTable, [fd](const OpenRecord& record) { return record.fd == fd; });
  return close(fd) == 0 ? 0 : CodeOf(errno);
}

int32_t Rename(RootState& root, const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return CodeOf(errno);
  root.knowledge.NoteCreated(to);
  return 0;
}

int32_t Remove(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : CodeOf(errno);
}

}  // namespace gobtools::platform
