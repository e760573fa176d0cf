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

// A variable of the environment set while it lives (when set is true), the
// earlier value given back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value, bool set = true)
      : name_(name), set_(set) {
    if (!set_) return;
    if (const char* earlier = std::getenv(name)) earlier_ = earlier;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (!set_) return;
    if (earlier_) {
      setenv(name_, earlier_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool set_;
  std::optional<std::string> earlier_;
};

// The locale the programs run in while it lives (LC_ALL). Not under Wine,
// whose file names follow its own locale.
class RunLocale : public ScopedVariable {
 public:
  explicit RunLocale(const char* locale) : ScopedVariable("LC_ALL", locale, !TargetIsWindows()) {}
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
