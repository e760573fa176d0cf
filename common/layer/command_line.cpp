/*
 * Keeps this run's words in one file-local vector and serves them counted from 1, past the
 * program's own name at index 0; until SetArguments runs, the others see no arguments.
 */
#include "command_line.h"

#include "console.h"
#include "run.h"

namespace gobtools {

namespace {
std::vector<std::string> arguments;  // the program's own name first
}

void SetArguments(std::vector<std::string> words) {
  arguments = std::move(words);
}

int32_t ArgumentCount() {
  // An empty vector holds no program name either, so it counts 0 instead of size minus one
  // wrapping round.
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

}  // namespace gobtools
