// The run's arguments, split from the command line by the system's rules
// (command_words.h), and the upper-casing that the programs apply to names
// (letter_case.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command_words.h"
#include "failure.h"
#include "letter_case.h"

namespace gobtools {

constexpr size_t MaxArgumentLength = 256;

// Sets the arguments of this run, the program's own name first.
void SetArguments(std::vector<std::string> words);
int32_t ArgumentCount();
// The i-th argument (from 1), empty beyond the count. An argument longer than
// MaxArgumentLength ends the run with a message and exit code 1.
std::string Argument(int32_t i, const Site& site = Site::current());
// Every argument after the program's own name, whatever its length: for a
// program that checks them itself.
std::vector<std::string> Arguments();

}  // namespace gobtools
