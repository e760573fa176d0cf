// The volume's errors, which carry the C library's errno numbers, turned
// into the Win32 numbers the programs report.
#include <array>
#include <cerrno>
#include <cstring>

#include "error_codes.h"
#include "web.h"

namespace gobtools::web {

namespace {

struct Translation {
  int error;
  int32_t code;
  bool usual;  // the errno the code stands for where no volume error made it
};

// Anything else is a general failure.
constexpr std::array<Translation, 19> Translations = {{
    {ENOENT, ErrorCode::FileNotFound, true},     {ENOTDIR, ErrorCode::PathNotFound, false},
    {EMFILE, ErrorCode::TooManyOpenFiles, true}, {ENFILE, ErrorCode::TooManyOpenFiles, false},
    {EACCES, ErrorCode::AccessDenied, true},     {EPERM, ErrorCode::AccessDenied, false},
    {EISDIR, ErrorCode::AccessDenied, false},    {EROFS, ErrorCode::AccessDenied, false},
    {EBADF, ErrorCode::InvalidHandle, true},     {EBUSY, ErrorCode::SharingViolation, false},
    {ENOSPC, ErrorCode::DiskFull, true},         {EDQUOT, ErrorCode::DiskFull, false},
    {EFBIG, ErrorCode::DiskFull, false},         {ENAMETOOLONG, ErrorCode::FileNameTooLong, true},
    {EPIPE, ErrorCode::BrokenPipe, true},        {EIO, ErrorCode::IoDevice, true},
    {ELOOP, ErrorCode::LinkLoop, true},          {EEXIST, ErrorCode::AlreadyExists, false},
    {ENOMEM, ErrorCode::NotEnoughMemory, true},
}};

// The errno behind the code last made from one, for the host's words.
struct HostError {
  int32_t code = 0;
  int error = 0;
};
HostError lastHostError;

}  // namespace

int32_t CodeOfErrno(int error) {
  int32_t code = ErrorCode::GeneralFailure;
  for (const Translation& translation : Translations) {
    if (translation.error == error) code = translation.code;
  }
  lastHostError = {code, error};
  return code;
}

int HostErrorFor(int32_t code) {
  if (lastHostError.code == code && lastHostError.error != 0) return lastHostError.error;
  // A folder missing on the way is "no such file" too, as the C library says it.
  if (code == ErrorCode::PathNotFound) return ENOENT;
  for (const Translation& translation : Translations) {
    if (translation.usual && translation.code == code) return translation.error;
  }
  return 0;
}

int32_t CodeOf(int volumeError) {
  return CodeOfErrno(-volumeError);
}

bool IsError(int volumeError, int error) {
  return volumeError == -error;
}

int32_t OpeningCode(int volumeError, const std::string& path) {
  if (!IsError(volumeError, ENOENT)) return CodeOf(volumeError);
  const std::string folder = SplitLast(path).folder;
  if (folder.empty() || Stat(folder).kind == VolumeKind::Folder) return ErrorCode::FileNotFound;
  return ErrorCode::PathNotFound;
}

}  // namespace gobtools::web

namespace gobtools::platform {

int HostErrorFor(int32_t code) {
  return web::HostErrorFor(code);
}

std::string HostErrorText(int hostError) {
  return std::strerror(hostError);
}

}  // namespace gobtools::platform
