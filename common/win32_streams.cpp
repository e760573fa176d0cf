// Standard error and the clock on Win32.
#include "failure.h"
#include "platform.h"
#include "win32.h"

namespace bundra::platform {

const char* NativeLineEnd() {
  return "\r\n";
}

// Writes in a loop until all bytes are taken: 0, OutputUnusable without a standard error handle,
// ShortWrite when a write takes nothing, else the system's code.
int32_t ErrorWrite(const char* data, size_t size) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return ErrorCode::OutputUnusable;
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &put, nullptr)) {
      return win32::LastError();
    }
    if (put == 0) return ErrorCode::ShortWrite;
    data += put;
    size -= put;
  }
  return 0;
}

bool ErrorIsTerminal() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  // FILE_TYPE_CHAR includes the NUL device as well as a console.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetFileType(handle) == FILE_TYPE_CHAR;
}

int64_t Milliseconds() {
  // Counts from system start: only differences between calls mean anything.
  return static_cast<int64_t>(GetTickCount64());
}

}  // namespace bundra::platform
