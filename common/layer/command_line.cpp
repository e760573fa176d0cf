#include "command_line.h"

#include "console.h"
#include "run.h"

namespace gobtools {

namespace {
std::vector<std::string> arguments;  // the program's own name first
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  // The character 0 ends the command line, as does its end.
  const auto at = [commandLine](size_t i) -> uint8_t {
    return i < commandLine.size() ? static_cast<uint8_t>(commandLine[i]) : 0;
  };
  constexpr uint8_t Blank = 32;
  std::vector<std::string> words;
  size_t i = 0;
  for (;;) {
    for (;;) {
      while (at(i) >= 1 && at(i) <= Blank) ++i;
      if (at(i) == '"' && at(i + 1) == '"') {
        i += 2;  // an empty pair where an argument would begin makes none
        continue;
      }
      break;
    }
    std::string word;
    while (at(i) > Blank) {
      if (at(i) == '"') {
        ++i;
        while (at(i) != 0 && at(i) != '"') word += static_cast<char>(at(i++));
        if (at(i) == '"') ++i;
      } else {
        word += static_cast<char>(at(i++));
      }
    }
    if (word.empty()) break;
    words.push_back(std::move(word));
  }
  return words;
}

void SetArguments(std::vector<std::string> words) {
  arguments = std::move(words);
}

int32_t ArgumentCount() {
  return arguments.empty() ? 0 : static_cast<int32_t>(arguments.size() - 1);
}

std::string Argument(int32_t i, const Site& site) {
  if (i < 1 || i > ArgumentCount()) return {};
  const std::string& argument = arguments[static_cast<size_t>(i)];
  if (argument.size() > MaxArgumentLength) {
    // Cutting it would silently name another file.
    PutLine({"Error: Argument longer than 256 characters"}, site);
    ExitWith(1);
  }
  return argument;
}

std::vector<std::string> Arguments() {
  if (arguments.empty()) return {};
  return std::vector<std::string>(arguments.begin() + 1, arguments.end());
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return upper;
}

}  // namespace gobtools
