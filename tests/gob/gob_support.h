// What gob's tests share: the line end gob writes, archives by hand, and a
// small JSON reader that refuses anything that is not JSON.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace gobtools_test {

// gob's line end on the platform under test.
inline std::string Nl() {
  return TargetIsWindows() ? "\r\n" : "\n";
}

// Lines joined with gob's line end, one after each.
inline std::string GobLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + Nl();
  return text;
}

// The locale the programs run in while it lives (LC_ALL), the earlier one
// given back after. Not under Wine, whose file names follow its own locale.
class RunLocale {
 public:
  explicit RunLocale(const char* locale) : set_(!TargetIsWindows()) {
    if (!set_) return;
    if (const char* earlier = std::getenv("LC_ALL")) earlier_ = earlier;
    setenv("LC_ALL", locale, 1);
  }
  ~RunLocale() {
    if (!set_) return;
    if (earlier_) {
      setenv("LC_ALL", earlier_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  RunLocale(const RunLocale&) = delete;
  RunLocale& operator=(const RunLocale&) = delete;

 private:
  bool set_;
  std::optional<std::string> earlier_;
};

// A parsed JSON value.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<Json> items;
  // An object's members: names and values side by side (a pair could not
  // hold the type being defined).
  std::vector<std::string> memberNames;
  std::vector<Json> memberValues;
  const Json* Member(const std::string& name) const {
    for (size_t i = 0; i < memberNames.size(); ++i) {
      if (memberNames[i] == name) return &memberValues[i];
    }
    return nullptr;
  }
};

// The value the whole text holds; fails the test and gives Null when the
// text is not exactly one JSON value (surrounding white space allowed).
Json ParseJson(const std::string& text);

}  // namespace gobtools_test
