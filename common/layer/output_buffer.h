// Standard output gathered in a buffer: taken at the first write, passed on
// whenever the buffer fills, and after each write towards a character
// device. The console's lines and the text of a program that writes its own
// each keep one.
#pragma once

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <string_view>

#include "failure.h"
#include "primitives.h"

namespace gobtools {

template <size_t Capacity>
class OutputBuffer {
 public:
  // Takes standard output, once; a failure raises EInOutError.
  void Open(const Site& site) {
    if (opened_) return;
    Check(primitives::ConsoleOpen(immediate_), site);
    opened_ = true;
  }

  // Whether standard output is a character device.
  bool Immediate() const { return immediate_; }

  // Adds bytes, then passes them on towards a character device; a failure
  // to pass them on raises EInOutError.
  void Add(std::string_view bytes, const Site& site) {
    Append(bytes, site);
    if (immediate_) Check(PassOn(), site);
  }

  // Adds bytes, passed on only as the buffer fills: the first part of what
  // one Add is to end.
  void Append(std::string_view bytes, const Site& site) {
    Open(site);
    while (!bytes.empty()) {
      const auto fill = static_cast<size_t>(fill_);
      const size_t take = std::min(Capacity - fill, bytes.size());
      // The bytes first, then the count that makes them visible to the handler.
      std::memcpy(bytes_.data() + fill, bytes.data(), take);
      fill_ = static_cast<sig_atomic_t>(fill + take);
      bytes.remove_prefix(take);
      if (fill + take == Capacity) Check(PassOn(), site);
    }
  }

  // Passes on what the buffer holds: 0, or the error code. Bytes that could
  // not be written are not tried again.
  int32_t PassOn() {
    const auto fill = static_cast<size_t>(fill_);
    fill_ = 0;
    return fill == 0 ? 0 : primitives::ConsoleWrite(bytes_.data(), fill);
  }

  // Forgets the bytes and the output's kind, for a new run.
  void Reset() {
    opened_ = false;
    immediate_ = false;
    fill_ = 0;
  }

  // What an interruption handler writes out: the first *Fill() bytes of Data().
  const char* Data() const { return bytes_.data(); }
  const volatile sig_atomic_t* Fill() const { return &fill_; }

 private:
  bool opened_ = false;
  bool immediate_ = false;
  std::array<char, Capacity> bytes_{};
  volatile sig_atomic_t fill_ = 0;
};

}  // namespace gobtools
