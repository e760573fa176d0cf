// A command line cut into its words by the system's rules: blanks part
// them, and double quotes keep blanks within one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gobtools {

// Splits a whole command line; the first element is the program's own name.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace gobtools
