// Text of a program that writes its own, apart from the console lines of
// bundra and spillet: standard output gathered in a buffer and passed on
// byte for byte, standard error one message at a time. Lines end the host's
// way (LineEnd).
#pragma once

#include <cstdint>
#include <string_view>

#include "failure.h"

namespace gobtools {

// LF, or CR LF on Win32.
std::string_view LineEnd();
// Adds bytes to standard output: passed on when the buffer is full, and at
// once towards a terminal. A failure to write raises EInOutError.
void WriteOut(std::string_view bytes, const Site& site = Site::current());
// WriteOut of the line, then of LineEnd.
void WriteLine(std::string_view line, const Site& site = Site::current());
// Passes on what the buffer holds: 0, or the error code.
int32_t PassOnOut();
// Passes on the console's lines and this buffer, before bytes written to
// standard output directly: 0, or the first error code.
int32_t PassOnStandardOutput();
// Writes the bytes to standard error at once: 0, or the error code.
int32_t WriteError(std::string_view bytes);
bool ErrorIsTerminal();
bool OutputIsTerminal();
// Milliseconds of a clock that only moves forwards.
int64_t Milliseconds();
// Whether the user reads UTF-8 (see primitives::UserTextIsUtf8).
bool UserTextIsUtf8();
// From now on, what is written is UTF-8 text, written as UTF-16 to a Win32
// console; otherwise (the default) bytes, written as they are.
void WriteUtf8Text(bool on);
// Forgets the buffer, the output's kind and the text setting, for a new run.
void ResetOut();

}  // namespace gobtools
