// Replacing a file on Win32: the earlier file held open, locked on a byte
// past any archive's end, and replaced by a named temporary once that is
// complete and flushed to the disk.
// rand_s, which asks the system for its random bytes.
#define _CRT_RAND_S
#include <stdlib.h>

#include "error_codes.h"
#include "platform.h"
#include "win32.h"

namespace gobtools::platform {

using win32::FinalPathOf;
using win32::LastError;
using win32::OpenForQuestions;
using win32::Rooted;

namespace {

HANDLE AsHandle(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The lock's byte: 4 GiB, past the end of any archive, so that it keeps
// no reader from the data.
constexpr DWORD LockOffsetHigh = 1;

// How long a replacement is tried again while another run holds the
// earlier archive open for a moment: up to a second.
constexpr int ReplaceRounds = 50;
constexpr DWORD ReplaceRetryMilliseconds = 20;

// Other runs may open the file too, to wait for its lock; it may be renamed
// or replaced while they hold it.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Identity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

int32_t IdentityOfHandle(HANDLE handle, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  identity = IdentityFrom(info);
  return 0;
}

}  // namespace

int32_t OpenInPlace(RootState& root, const std::string& name, bool reading, OpenedFile& file,
                    std::string& path) {
  const std::string named = Rooted(root, name);
  const DWORD access = GENERIC_WRITE | (reading ? GENERIC_READ : 0);
  const HANDLE handle = CreateFileA(named.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  // A read-only file or a folder is refused by the opening itself; a hidden
  // one is replaced and stays hidden.
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  if (!known || GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return ERROR_ACCESS_DENIED;
  }
  path = FinalPathOf(handle);
  if (path.empty()) path = named;
  file.handle = reinterpret_cast<Handle>(handle);
  file.positioned = true;
  file.size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  return 0;
}

int32_t HandleIdentity(Handle handle, Identity& identity) {
  return IdentityOfHandle(AsHandle(handle), identity);
}

int32_t IdentityAt(const std::string& path, Identity& identity) {
  const HANDLE handle =
      CreateFileA(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const int32_t code = IdentityOfHandle(handle, identity);
  CloseHandle(handle);
  return code;
}

int32_t FileIdentity(RootState& root, const std::string& name, Identity& identity, int64_t& size) {
  const HANDLE handle = OpenForQuestions(Rooted(root, name));
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool answered = GetFileInformationByHandle(handle, &info) != 0;
  const int32_t code = answered ? 0 : LastError();
  CloseHandle(handle);
  if (!answered) return code;
  identity = IdentityFrom(info);
  size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  return 0;
}

// A file without a name does not exist here: the temporary is named.
int32_t CreateUnnamed(const std::string&, OpenedFile&) {
  return NotSupported;
}

int32_t LinkUnnamed(RootState&, Handle, const std::string&) {
  return ERROR_NOT_SUPPORTED;
}

// The attribute bits; permissions (ACLs) are the folder's, inherited as for
// any new file there.
int32_t AttributesOf(Handle handle, KeptAttributes& attributes) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(AsHandle(handle), &info)) return LastError();
  attributes = {info.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}, 0, 0};
  return 0;
}

int32_t GiveAttributes(Handle handle, const KeptAttributes& attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes =
      attributes.permissions == 0 ? FILE_ATTRIBUTE_NORMAL : attributes.permissions;
  return SetFileInformationByHandle(AsHandle(handle), FileBasicInfo, &basic, sizeof basic)
             ? 0
             : LastError();
}

int32_t GiveUsualPermissions(Handle) {
  return 0;  // the folder's, inherited as for any new file there
}

void RandomBytes(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    unsigned int value = 0;
    // Failing, the counter, which the creation of the file still checks.
    if (rand_s(&value) != 0) {
      LARGE_INTEGER counter{};
      QueryPerformanceCounter(&counter);
      value = static_cast<unsigned int>(counter.QuadPart * 2654435761u >> 8);
    }
    bytes[i] = static_cast<uint8_t>(value);
  }
}

bool IsDanglingLink(const std::string&) {
  return false;  // a link to nothing opens as a missing file does
}

// Never waits holding the file: the run that holds the lock could not put
// its new archive in place while this handle is open.
int32_t Lock(Handle handle, bool) {
  OVERLAPPED at{};
  at.OffsetHigh = LockOffsetHigh;
  if (LockFileEx(AsHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at)) {
    return 0;
  }
  return GetLastError() == ERROR_LOCK_VIOLATION ? LockHeld : LastError();
}

void Pause(int milliseconds) {
  Sleep(static_cast<DWORD>(milliseconds));
}

int32_t Sync(Handle handle) {
  return FlushFileBuffers(AsHandle(handle)) ? 0 : LastError();
}

// MOVEFILE_WRITE_THROUGH has done it.
int32_t SyncFolder(const std::string&) {
  return 0;
}

// The system refuses to replace a file open anywhere: closed here first,
// and tried again for a while where another run has it open for a moment
// (a waiting run's try to lock it).
int32_t Replace(RootState&, const std::string& from, const std::string& to, Handle held) {
  CloseHandle(AsHandle(held));
  for (int round = 1;; ++round) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    const DWORD code = GetLastError();
    const bool heldElsewhere = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
    if (!heldElsewhere || round == ReplaceRounds) return static_cast<int32_t>(code);
    Sleep(ReplaceRetryMilliseconds);
  }
}

int32_t RenameNew(RootState&, const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  const int32_t code = LastError();
  return code == ERROR_FILE_EXISTS ? ErrorCode::AlreadyExists : code;
}

// No exchange of two names: the caller checks the name before replacing.
int32_t Exchange(RootState&, const std::string&, const std::string&) {
  return NotSupported;
}

}  // namespace gobtools::platform
