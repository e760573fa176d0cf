#include "console.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <cstring>

#include "primitives.h"

namespace bundra {

namespace {

struct Console {
  bool opened = false;
  bool immediate = false;  // a character device: every line is passed on at once
  std::array<char, ConsoleBufferSize> buffer{};
  // Read by the interruption handler, which writes out what the buffer holds.
  volatile sig_atomic_t fill = 0;
};
Console console;

}  // namespace

int32_t PassOnConsole() {
  const auto fill = static_cast<size_t>(console.fill);
  console.fill = 0;
  return fill == 0 ? 0 : primitives::ConsoleWrite(console.buffer.data(), fill);
}

void ResetConsole() {
  console.opened = false;
  console.immediate = false;
  console.fill = 0;
  platform::SetWrittenOnInterruption(console.buffer.data(), &console.fill);
}

std::string FormatInteger(int32_t value) {
  std::array<char, 12> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return std::string(digits.data(), result.ptr);
}

void Piece::AppendTo(std::string& out) const {
  if (isNumber_) {
    out += FormatInteger(number_);
  } else {
    out += text_;
  }
}

void PutLine(std::initializer_list<Piece> pieces, const Site& site) {
  std::string line;
  for (const Piece& piece : pieces) piece.AppendTo(line);
  line += "\r\n";
  if (!console.opened) {
    Check(platform::ConsoleOpen(console.immediate), site);
    console.opened = true;
  }
  size_t done = 0;
  while (done < line.size()) {
    const auto fill = static_cast<size_t>(console.fill);
    const size_t take = std::min(ConsoleBufferSize - fill, line.size() - done);
    // The bytes first, then the count that makes them visible to the handler.
    std::memcpy(console.buffer.data() + fill, line.data() + done, take);
    console.fill = static_cast<sig_atomic_t>(fill + take);
    done += take;
    if (console.fill == static_cast<sig_atomic_t>(ConsoleBufferSize)) Check(PassOnConsole(), site);
  }
  if (console.immediate) Check(PassOnConsole(), site);
}

}  // namespace bundra
