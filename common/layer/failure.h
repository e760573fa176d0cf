// The failure kinds, the error codes they carry, and the report that ends a
// run. A checked operation raises; RunGuarded catches once and reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "error_codes.h"

namespace gobtools {

// Where a checked operation was called from; it becomes the report's address.
// Made from the compilers' builtins, as std::source_location is: clang 14
// cannot build the standard library's version.
class Site {
 public:
  // In a default argument, the place of the call that uses the default.
  static constexpr Site current(const char* file = __builtin_FILE(),
                                uint32_t line = __builtin_LINE()) {
    return Site(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr uint32_t line() const { return line_; }

 private:
  constexpr Site(const char* file, uint32_t line) : file_(file), line_(line) {}
  const char* file_;
  uint32_t line_;
};

class Exception {
 public:
  Exception(std::string message, uint32_t address);
  virtual ~Exception() = default;
  virtual const char* KindName() const { return "Exception"; }
  const std::string& Message() const { return message_; }
  uint32_t Address() const { return address_; }

 private:
  std::string message_;
  uint32_t address_;
};

class EInOutError : public Exception {
 public:
  EInOutError(int32_t code, uint32_t address, int hostError = 0);
  const char* KindName() const override { return "EInOutError"; }
  int32_t Code() const { return code_; }
  // The host's own error behind the code, as the failure was raised; 0 for none.
  int HostError() const { return hostError_; }

 private:
  int32_t code_;
  int hostError_;
};

class EOutOfMemory : public Exception {
 public:
  explicit EOutOfMemory(uint32_t address);
  const char* KindName() const override { return "EOutOfMemory"; }
};

// Whether a write failed because the reading end of its pipe was closed
// (EPIPE on POSIX; on Win32 one of three codes, Wine's among them).
bool ReaderHasGone(int32_t code);
// The message of an EInOutError code ("File not found", "I/O error 32").
std::string MessageFor(int32_t code);
// A failure in the host's words, for a program that speaks like the tools
// around it ("No such file or directory"): the host's text where a host
// error lies behind the code, otherwise the message of the code.
std::string HostMessage(int32_t code, int hostError);
std::string HostMessage(const EInOutError& failure);
// The same for a code a primitive has just returned.
std::string HostMessageFor(int32_t code);
// The host's error number behind a code a primitive has just returned, or 0.
int HostErrorOf(int32_t code);

// Failure addresses look like a 32-bit program's code addresses: above this base.
constexpr uint32_t CodeBase = 0x00401000;

// A stable address for a call site: eight hex digits' worth, above a 32-bit
// program's code base.
uint32_t AddressOf(const Site& site);
[[noreturn]] void RaiseInOut(int32_t code, const Site& site);
// The same, with the host's error number that lies behind the code.
[[noreturn]] void RaiseInOut(int32_t code, int hostError, const Site& site);
// Raises the code unless it is 0.
inline void Check(int32_t code, const Site& site) {
  if (code != 0) RaiseInOut(code, site);
}

// The report of a failure that ends a run, as it is written (without CR LF).
std::string FormatFailureReport(const Exception& failure, std::string_view moduleName);
// The program's own file name, cut as the report shows it.
std::string ModuleName();
constexpr size_t MaxModuleName = 63;
// Eight upper-case hexadecimal digits and a terminating zero.
std::array<char, 9> HexAddress(uint32_t address);

}  // namespace gobtools
