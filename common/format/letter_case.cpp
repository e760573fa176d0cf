/*
 * Upper-cases ASCII a to z only; every other byte, including non-ASCII, is kept.
 */
#include "letter_case.h"

namespace gobtools {

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return upper;
}

}  // namespace gobtools
