// Standard error and the clock in a worker.
#include <emscripten.h>

#include "web.h"

namespace gobtools::platform {

const char* NativeLineEnd() {
  return "\n";
}

int32_t ErrorWrite(const char* data, size_t size) {
  const int answer = web_stream_write(2, data, size);
  return answer < 0 ? web::CodeOf(answer) : 0;
}

// The page shows standard error and output after the run: never a terminal.
bool ErrorIsTerminal() {
  return false;
}

bool OutputIsTerminal() {
  return false;
}

int64_t Milliseconds() {
  return static_cast<int64_t>(emscripten_get_now());
}

// A page shows text as Unicode.
bool UserTextIsUtf8() {
  return true;
}

// The bytes go to the page as they are.
int32_t ConsoleWriteText(bool, const char*, size_t, bool& written) {
  written = false;
  return 0;
}

}  // namespace gobtools::platform
