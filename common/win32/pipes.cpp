// Streams on Win32: a named pipe given as the archive, and spools deleted
// when closed.
#include <array>

#include "error_codes.h"
#include "win32.h"

namespace gobtools::platform {

int32_t OpenPipe(RootState& root, const std::string& name, OpenedFile& file) {
  const HANDLE handle = CreateFileA(win32::Rooted(root, name).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return win32::LastError();
  // A device (NUL, CON) is no stream of an archive: its bytes never end.
  if (GetFileType(handle) != FILE_TYPE_PIPE) {
    CloseHandle(handle);
    return ERROR_ACCESS_DENIED;
  }
  file = {reinterpret_cast<Handle>(handle), false, 0};
  return 0;
}

int32_t OpenSpool(OpenedFile& file) {
  std::array<char, MAX_PATH + 1> folder{};
  std::array<char, MAX_PATH + 1> path{};
  if (GetTempPathA(static_cast<DWORD>(folder.size()), folder.data()) == 0 ||
      GetTempFileNameA(folder.data(), "GOB", 0, path.data()) == 0) {
    return win32::LastError();
  }
  const HANDLE handle =
      CreateFileA(path.data(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int32_t code = win32::LastError();
    DeleteFileA(path.data());
    return code;
  }
  file = {reinterpret_cast<Handle>(handle), true, 0};
  return 0;
}

}  // namespace gobtools::platform
