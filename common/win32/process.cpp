// The process on Win32: its command line, standard output and its own file name.
#include <algorithm>
#include <array>

#include "command_words.h"
#include "error_codes.h"
#include "platform.h"
#include "win32.h"

namespace gobtools::platform {

using win32::LastError;

namespace {
HANDLE console = INVALID_HANDLE_VALUE;
}

std::vector<std::string> StartProcess(int, char**, bool) {
  // The run-time's argv splits by other rules; the layer splits the line itself.
  return SplitCommandLine(GetCommandLineA());
}

// No console control handler is installed: an interrupted run ends at once.
void HoldInterruptions() {}
void ReleaseInterruptions() {}
void SetRemovedOnInterruption(const std::string&) {}
void SetWrittenOnInterruption(const char*, const volatile sig_atomic_t*) {}

int32_t ConsoleOpen(bool& immediate) {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN) {
    CloseHandle(handle);
    return ErrorCode::OutputUnusable;
  }
  console = handle;
  immediate = type == FILE_TYPE_CHAR;
  return 0;
}

int32_t ConsoleWrite(const char* data, size_t size) {
  return win32::WriteAll(console, data, size);
}

int HostErrorFor(int32_t code) {
  // 100 to 105 are the run-time's own numbers, not the system's.
  constexpr int32_t FirstOwn = 100;
  constexpr int32_t LastOwn = 105;
  return code >= FirstOwn && code <= LastOwn ? 0 : code;
}

std::string HostErrorText(int hostError) {
  std::array<char, 512> text{};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(hostError), 0, text.data(),
                                      static_cast<DWORD>(text.size()), nullptr);
  std::string message(text.data(), length);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "I/O error " + std::to_string(hostError) : message;
}

std::string ModulePath() {
  std::array<char, MAX_PATH> path{};
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), path.size());
  return std::string(path.data(), std::min<size_t>(length, path.size()));
}

}  // namespace gobtools::platform
