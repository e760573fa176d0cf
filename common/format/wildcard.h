// Patterns of "*" (any run of characters) and "?" (one character), matched
// against a whole name ignoring ASCII letter case.
#pragma once

#include <string_view>

namespace gobtools {

// Backtracks only to the last "*", so the cost stays the product of lengths.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace gobtools
