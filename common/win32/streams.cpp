// Standard error and the clock on Win32.
#include "error_codes.h"
#include "platform.h"
#include "win32.h"

namespace gobtools::win32 {

// WriteFile may take fewer bytes than asked, so the loop writes the rest until every byte is
// taken; it returns 0, or the system's code through LastError.
int32_t WriteAll(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &put, nullptr)) return LastError();
    // A call that succeeds yet takes no bytes would loop forever, so it ends as ShortWrite.
    if (put == 0) return ErrorCode::ShortWrite;
    data += put;
    size -= put;
  }
  return 0;
}

}  // namespace gobtools::win32

namespace gobtools::platform {

const char* NativeLineEnd() {
  return "\r\n";
}

int32_t ErrorWrite(const char* data, size_t size) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  // GetStdHandle gives null when the process has no standard error and INVALID_HANDLE_VALUE when
  // it fails; either is OutputUnusable.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return ErrorCode::OutputUnusable;
  return win32::WriteAll(handle, data, size);
}

bool ErrorIsTerminal() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  // FILE_TYPE_CHAR covers any character device, so NUL counts as a terminal here, unlike in
  // OutputIsTerminal.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetFileType(handle) == FILE_TYPE_CHAR;
}

// A console only: NUL, another character device, takes an archive as a file would.
bool OutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int64_t Milliseconds() {
  // The count starts at system start, so only the difference between two calls means anything.
  return static_cast<int64_t>(GetTickCount64());
}

namespace {

HANDLE StandardHandle(bool toError) {
  return GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so a file or pipe makes this false.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace

bool UserTextIsUtf8() {
  // True only when standard output is a console, the one case in which ConsoleWriteText takes
  // standard output's text.
  return IsConsole(StandardHandle(false));
}

int32_t ConsoleWriteText(bool toError, const char* utf8, size_t size, bool& written) {
  written = false;
  const HANDLE handle = StandardHandle(toError);
  if (!IsConsole(handle) || size == 0) return 0;
  // With a null buffer the call only measures the UTF-16 length; the second call fills the string
  // of that length.
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(size), nullptr, 0);
  if (count <= 0) return win32::LastError();
  std::wstring text(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(size), text.data(), count);
  size_t done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    if (!WriteConsoleW(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &put,
                       nullptr)) {
      return win32::LastError();
    }
    // Counted in UTF-16 units; a write that takes none ends as ShortWrite instead of looping
    // forever.
    if (put == 0) return ErrorCode::ShortWrite;
    done += put;
  }
  written = true;
  return 0;
}

}  // namespace gobtools::platform
