// Error numbers of the POSIX host turned into the Win32 numbers the
// programs report.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "error_codes.h"
#include "posix.h"

namespace gobtools::posix {

namespace {

// The errno behind the code last made from one, for the host's words.
struct HostError {
  int32_t code = 0;
  int error = 0;
};
// Only the latest conversion is kept, so the host's own errno survives only until the next CodeOf
// call.
HostError lastHostError;

// Several errno values share one code: EACCES, EPERM, EISDIR and EROFS all become AccessDenied.
// Any value not listed becomes GeneralFailure.
int32_t CodeFor(int error) {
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

// The errno a code usually stands for, where no conversion recorded one
// (a refusal of the layer's own, a fault injected by a test).
int UsualErrorOf(int32_t code) {
  // The reverse direction can lose detail: PathNotFound, made from ENOTDIR, comes back as ENOENT.
  // Codes not listed, such as GeneralFailure, give 0.
  switch (code) {
    case ErrorCode::FileNotFound:
    case ErrorCode::PathNotFound:
      return ENOENT;
    case ErrorCode::TooManyOpenFiles:
      return EMFILE;
    case ErrorCode::AccessDenied:
      return EACCES;
    case ErrorCode::InvalidHandle:
      return EBADF;
    case ErrorCode::NotEnoughMemory:
      return ENOMEM;
    case ErrorCode::DiskFull:
      return ENOSPC;
    case ErrorCode::FileNameTooLong:
      return ENAMETOOLONG;
    case ErrorCode::BrokenPipe:
      return EPIPE;
    case ErrorCode::IoDevice:
      return EIO;
    case ErrorCode::LinkLoop:
      return ELOOP;
    default:
      return 0;
  }
}

}  // namespace

int32_t CodeOf(int error) {
  const int32_t code = CodeFor(error);
  lastHostError = {code, error};
  return code;
}

int HostErrorFor(int32_t code) {
  // Example: CodeOf(EROFS) followed by HostErrorFor(AccessDenied) gives EROFS rather than the
  // usual EACCES. After a conversion to some other code, it gives EACCES.
  if (lastHostError.code == code && lastHostError.error != 0) return lastHostError.error;
  return UsualErrorOf(code);
}

void FailIfOutOfMemory(int error) {
  if (error == ENOMEM) throw std::bad_alloc();
}

// Any code other than these three reads as ENOENT, so an injected lookup fault looks like a
// missing name.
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
  // Other errors go through CodeOf, which records them for HostErrorFor. The two ENOENT answers
  // below record nothing.
  if (error != ENOENT) return CodeOf(error);
  const std::string parent = SplitLast(path).folder;
  struct stat status {};
  // An empty parent means the current folder, taken to exist. Example: opening "a/b" when "a" is
  // not a folder gives PathNotFound.
  if (parent.empty() || (stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode))) {
    return ErrorCode::FileNotFound;
  }
  return ErrorCode::PathNotFound;
}

}  // namespace gobtools::posix

namespace gobtools::platform {

int HostErrorFor(int32_t code) {
  return posix::HostErrorFor(code);
}

// The host's text is copied into the returned string.
std::string HostErrorText(int hostError) {
  return std::strerror(hostError);
}

}  // namespace gobtools::platform
