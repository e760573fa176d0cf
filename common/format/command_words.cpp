#include "command_words.h"

#include <cstdint>

namespace gobtools {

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

}  // namespace gobtools
