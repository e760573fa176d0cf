/*
 * One process-wide buffer of OutputBufferSize bytes gathers standard output, with a flag for
 * whether it is written as UTF-8 text; ResetOut clears both for a new run.
 */
#include "streams.h"

#include "console.h"
#include "output_buffer.h"

namespace gobtools {

namespace {

constexpr size_t OutputBufferSize = 4096;

OutputBuffer<OutputBufferSize> output;
bool utf8Text = false;

}  // namespace

std::string_view LineEnd() {
  return primitives::NativeLineEnd();
}

int32_t PassOnOut() {
  return output.PassOn();
}

int32_t PassOnStandardOutput() {
  const int32_t console = PassOnConsole();
  const int32_t text = PassOnOut();
  // Both are passed on; the console's error wins over the buffer's.
  return console != 0 ? console : text;
}

void WriteOut(std::string_view bytes, const Site& site) {
  output.Open(site);
  if (utf8Text && output.Immediate()) {
    // A console is written at once: the buffer is empty here.
    bool written = false;
    Check(primitives::ConsoleWriteText(false, bytes.data(), bytes.size(), written), site);
    // When the text call writes nothing, the bytes go through the buffer as they are.
    if (written) return;
  }
  output.Add(bytes, site);
}

int32_t WriteError(std::string_view bytes) {
  if (utf8Text) {
    bool written = false;
    const int32_t code = primitives::ConsoleWriteText(true, bytes.data(), bytes.size(), written);
    // A failed text write is returned as it is, not tried again as bytes.
    if (written || code != 0) return code;
  }
  return primitives::ErrorWrite(bytes.data(), bytes.size());
}

bool ErrorIsTerminal() {
  return primitives::ErrorIsTerminal();
}

bool OutputIsTerminal() {
  return primitives::OutputIsTerminal();
}

int64_t Milliseconds() {
  return primitives::Milliseconds();
}

bool UserTextIsUtf8() {
  return platform::UserTextIsUtf8();
}

void WriteUtf8Text(bool on) {
  utf8Text = on;
}

void ResetOut() {
  output.Reset();
  utf8Text = false;
}

void WriteLine(std::string_view line, const Site& site) {
  // Towards a character device, the line and its ending are passed on in two writes.
  WriteOut(line, site);
  WriteOut(LineEnd(), site);
}

}  // namespace gobtools
