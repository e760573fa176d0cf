// Error numbers of the POSIX host turned into the Win32 numbers the
// programs report.
#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "failure.h"
#include "posix.h"

namespace bundra::posix {

int32_t CodeOf(int error) {
  // Several errno values share one code: EISDIR and EROFS give AccessDenied, and EFBIG gives
  // DiskFull. Any value not listed gives GeneralFailure.
  switch (error) {
    case ENOENT:
      return ErrorCode::FileNotFound;
    case ENOTDIR:
      return ErrorCode::PathNotFound;
    case EMFILE:
    case ENFILE:
      return ErrorCode::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ErrorCode::AccessDenied;
    case EBADF:
      return ErrorCode::InvalidHandle;
    case EBUSY:
    case ETXTBSY:
      return ErrorCode::SharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorCode::DiskFull;
    case ENAMETOOLONG:
      return ErrorCode::FileNameTooLong;
    case EPIPE:
      return ErrorCode::BrokenPipe;
    case EIO:
      return ErrorCode::IoDevice;
    case ELOOP:
      return ErrorCode::LinkLoop;
    default:
      return ErrorCode::GeneralFailure;
  }
}

void FailIfOutOfMemory(int error) {
  // The failure becomes std::bad_alloc, so it is not handled as a folder that cannot be read.
  if (error == ENOMEM) throw std::bad_alloc();
}

int LookupErrorOf(int32_t code) {
  switch (code) {
    case ErrorCode::AccessDenied:
      return EACCES;
    case ErrorCode::IoDevice:
      return EIO;
    case ErrorCode::NotEnoughMemory:
      return ENOMEM;
    default:
      return ENOENT;
  }
}

int32_t OpeningCode(int error, const std::string& path) {
  // Only a missing name needs its folder looked at. With "a/b/c" missing, a folder "a/b" gives
  // FileNotFound, while a missing "a/b", or one that is not a folder, gives PathNotFound.
  if (error != ENOENT) return CodeOf(error);
  const std::string parent = SplitLast(path).folder;
  struct stat status {};
  // An empty parent is the current folder and is taken to exist.
  if (parent.empty() || (stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode))) {
    return ErrorCode::FileNotFound;
  }
  return ErrorCode::PathNotFound;
}

}  // namespace bundra::posix
