/*
 * Standard output is collected in a fixed buffer that WriteOut fills and PassOnOut hands to the
 * console, either when the buffer is full or after every write when the output is a terminal. With
 * UTF-8 text switched on, a terminal is first offered the bytes through ConsoleWriteText. Standard
 * error is never buffered. The buffer state and the UTF-8 switch are file-wide, and ResetOut
 * restores both to their starting values.
 */
#include "streams.h"

#include <array>
#include <cstring>

#include "primitives.h"

namespace bundra {

namespace {

struct Output {
  bool opened = false;
  bool immediate = false;  // a terminal: every write is passed on at once
  std::array<char, OutputBufferSize> buffer{};
  size_t fill = 0;
};
Output output;
bool utf8Text = false;

}  // namespace

std::string_view LineEnd() {
  return platform::NativeLineEnd();
}

int32_t PassOnOut() {
  const size_t fill = output.fill;
  // Emptied before the write, so bytes a failed write could not pass on are dropped and not tried
  // again.
  output.fill = 0;
  return fill == 0 ? 0 : primitives::ConsoleWrite(output.buffer.data(), fill);
}

void WriteOut(std::string_view bytes, const Site& site) {
  if (!output.opened) {
    // Opened on the first write only, and ConsoleOpen also decides whether the output counts as a
    // terminal.
    Check(platform::ConsoleOpen(output.immediate), site);
    output.opened = true;
  }
  if (utf8Text && output.immediate) {
    // A console is written at once: the buffer is empty here.
    bool written = false;
    Check(platform::ConsoleWriteText(false, bytes.data(), bytes.size(), written), site);
    // When nothing was written this way, the bytes fall through to the ordinary buffer.
    if (written) return;
  }
  while (!bytes.empty()) {
    const size_t take = std::min(output.buffer.size() - output.fill, bytes.size());
    std::memcpy(output.buffer.data() + output.fill, bytes.data(), take);
    output.fill += take;
    bytes.remove_prefix(take);
    // With 3 bytes of room and 5 given, 3 are copied, the full buffer is passed on, and the
    // remaining 2 start a new fill.
    if (output.fill == output.buffer.size()) Check(PassOnOut(), site);
  }
  if (output.immediate) Check(PassOnOut(), site);
}

int32_t WriteError(std::string_view bytes) {
  if (utf8Text) {
    bool written = false;
    const int32_t code = platform::ConsoleWriteText(true, bytes.data(), bytes.size(), written);
    // A failed console write is returned as it is and is not retried through ErrorWrite.
    if (written || code != 0) return code;
  }
  return primitives::ErrorWrite(bytes.data(), bytes.size());
}

bool ErrorIsTerminal() {
  return platform::ErrorIsTerminal();
}

int64_t Milliseconds() {
  return platform::Milliseconds();
}

bool UserTextIsUtf8() {
  return platform::UserTextIsUtf8();
}

void WriteUtf8Text(bool on) {
  utf8Text = on;
}

void ResetOut() {
  output = Output{};
  utf8Text = false;
}

void WriteLine(std::string_view line, const Site& site) {
  WriteOut(line, site);
  WriteOut(LineEnd(), site);
}

}  // namespace bundra
