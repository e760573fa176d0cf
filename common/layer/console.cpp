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
  std::array<char, 12> digits;
  return std::string(Piece(value).Text(digits));
}

std::string_view Piece::Text(std::array<char, 12>& digits) const {
  if (!isNumber_) return text_;
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number_);
  return std::string_view(digits.data(), static_cast<size_t>(result.ptr - digits.data()));
}

void PutLine(std::initializer_list<Piece> pieces, const Site& site) {
  std::array<char, 12> digits;
  // The line's end passes the line on towards a console, in the same writes
  // as the whole line added at once.
  for (const Piece& piece : pieces) console.Append(piece.Text(digits), site);
  console.Add("\r\n", site);
}

}  // namespace gobtools
