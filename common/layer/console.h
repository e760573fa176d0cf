// Lines on standard output: through one 128-byte buffer, passed on at every
// line end towards a console and only when full towards a file or a pipe.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "failure.h"

namespace gobtools {

// One piece of a line: a text, or an integer written in signed decimal.
class Piece {
 public:
  Piece(const char* text) : text_(text) {}
  Piece(std::string_view text) : text_(text) {}
  Piece(const std::string& text) : text_(text) {}
  Piece(int32_t number) : isNumber_(true), number_(number) {}
  // The piece's text; a number's digits are written into the block given.
  std::string_view Text(std::array<char, 12>& digits) const;

 private:
  std::string_view text_;
  bool isNumber_ = false;
  int32_t number_ = 0;
};

std::string FormatInteger(int32_t value);
// Writes the pieces and CR LF; a failure to write raises EInOutError.
void PutLine(std::initializer_list<Piece> pieces = {}, const Site& site = Site::current());
// Passes on what the buffer holds: 0, or the error code. Bytes that could
// not be written are not tried again.
int32_t PassOnConsole();
// Forgets the buffer and the output's kind, for a new run.
void ResetConsole();

}  // namespace gobtools
