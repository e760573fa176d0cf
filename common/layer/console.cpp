#include "console.h"

#include <array>
#include <charconv>

#include "output_buffer.h"

namespace gobtools {

namespace {

constexpr size_t ConsoleBufferSize = 128;

// Read by the interruption handler too, which writes out what it holds.
OutputBuffer<ConsoleBufferSize> console;

}  // namespace

int32_t PassOnConsole() {
  return console.PassOn();
}

void ResetConsole() {
  console.Reset();
  primitives::SetWrittenOnInterruption(console.Data(), console.Fill());
}

std::string FormatInteger(int32_t value) {
  std::array<char, 12> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return std::string(digits.data(), result.ptr);
}

void Piece::AppendTo(std::string& out) const {
  if (isNumber_) {
    out += FormatInteger(number_);  // short enough to need no allocation
  } else {
    out += text_;
  }
}

void PutLine(std::initializer_list<Piece> pieces, const Site& site) {
  std::string line;
  line.reserve(ConsoleBufferSize);
  for (const Piece& piece : pieces) piece.AppendTo(line);
  line += "\r\n";
  console.Add(line, site);
}

}  // namespace gobtools
