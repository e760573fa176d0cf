// The upper-casing that the programs apply to names: ASCII letters only,
// as the game and the system compare them.
#pragma once

#include <string>
#include <string_view>

namespace gobtools {

std::string UpperAscii(std::string_view text);

}  // namespace gobtools
