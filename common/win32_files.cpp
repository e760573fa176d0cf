// Files on Win32. Here the system is the one the programs were made for: its
// own letter-case rules, separators and share modes apply as they are.
#include <array>

#include "failure.h"
#include "platform.h"
#include "win32.h"

namespace bundra::platform {

using win32::LastError;
using win32::Rooted;

namespace {

HANDLE AsHandle(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Other programs may read the file while it is open here, never write it.
int32_t OpenHandle(const std::string& name, DWORD access, DWORD disposition, OpenedFile& file) {
  const HANDLE handle = CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file.handle = reinterpret_cast<Handle>(handle);
  file.positioned = GetFileType(handle) == FILE_TYPE_DISK;
  LARGE_INTEGER size{};
  file.size = file.positioned && GetFileSizeEx(handle, &size) ? size.QuadPart : 0;
  return 0;
}

// A transfer at a position names it in the OVERLAPPED record; on a handle
// opened for synchronous use the call still completes before it returns.
OVERLAPPED At(int64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return at;
}

}  // namespace

int32_t OpenForReading(const std::string& root, const std::string& name, OpenedFile& file) {
  // Only read, so opened for reading only: read-only files open too.
  return OpenHandle(Rooted(root, name), GENERIC_READ, OPEN_EXISTING, file);
}

int32_t OpenForWriting(const std::string& root, const std::string& name, OpenedFile& file) {
  return OpenHandle(Rooted(root, name), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, file);
}

int32_t CreateExclusive(const std::string& root, const std::string& name, OpenedFile& file) {
  return OpenHandle(Rooted(root, name), GENERIC_READ | GENERIC_WRITE, CREATE_NEW, file);
}

// Found by opening the file as OpenForWriting would, without emptying it: a
// read-only file or a folder (5), a file in use (32), a missing folder (3).
int32_t RefusesWriting(const std::string& root, const std::string& name) {
  OpenedFile probe;
  const int32_t code =
      OpenHandle(Rooted(root, name), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, probe);
  if (code == ERROR_FILE_NOT_FOUND) return 0;
  if (code != 0) return code;
  CloseHandle(AsHandle(probe.handle));
  return 0;
}

std::string HostPath(const std::string& root, const std::string& name) {
  return Rooted(root, name);
}

int32_t StandardFile(int which, Handle& handle) {
  const HANDLE standard = GetStdHandle(which == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  if (standard == INVALID_HANDLE_VALUE) return LastError();
  handle = reinterpret_cast<Handle>(standard);
  return 0;
}

int32_t ReadAt(Handle handle, void* buffer, size_t count, int64_t position, size_t& done) {
  DWORD got = 0;
  OVERLAPPED at = At(position);
  if (!ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &got,
                position >= 0 ? &at : nullptr)) {
    // A read at a position past the end says so instead of reading nothing.
    if (GetLastError() != ERROR_HANDLE_EOF) return LastError();
    got = 0;
  }
  done = got;
  return 0;
}

int32_t WriteAt(Handle handle, const void* buffer, size_t count, int64_t position, size_t& done) {
  DWORD put = 0;
  OVERLAPPED at = At(position);
  if (!WriteFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &put,
                 position >= 0 ? &at : nullptr)) {
    return LastError();
  }
  done = put;
  return 0;
}

int32_t Seek(Handle handle, int64_t position) {
  // No high part: a negative position is refused by the system (131).
  if (SetFilePointer(AsHandle(handle), static_cast<LONG>(position), nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER) {
    return LastError();
  }
  return 0;
}

int32_t SizeOf(Handle handle, int64_t& size) {
  LARGE_INTEGER value{};
  if (!GetFileSizeEx(AsHandle(handle), &value)) return LastError();
  size = value.QuadPart;
  return 0;
}

int32_t CopyRange(Handle, int64_t, Handle, int64_t, size_t, size_t&) {
  return NotSupported;  // always through the buffer: one ReadFile and one WriteFile per block
}

int32_t Close(Handle handle) {
  return CloseHandle(AsHandle(handle)) ? 0 : LastError();
}

int32_t Rename(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : LastError();
}

int32_t Remove(const std::string& path) {
  return DeleteFileA(path.c_str()) ? 0 : LastError();
}

}  // namespace bundra::platform
