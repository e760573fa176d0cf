// The one splitter of paths into their parts. Names in archives and names
// given by users take "\" or "/" between parts; a POSIX host's own paths
// take "/" alone, since "\" is a character of a name there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gobtools {

constexpr std::string_view AnySeparator = "\\/";

// The position of the first separator at or after start, or npos. The sets
// hold one or two characters: a plain loop, where find_first_of would call
// memchr once per character of the path.
inline size_t NextSeparator(std::string_view path, std::string_view separators, size_t start) {
  for (size_t i = start; i < path.size(); ++i) {
    for (const char separator : separators) {
      if (path[i] == separator) return i;
    }
  }
  return std::string_view::npos;
}

// Calls visit with each part between separators, in order, empty ones
// included, until visit returns true; returns whether it did.
template <typename Visit>
bool AnyPart(std::string_view path, std::string_view separators, Visit visit) {
  for (size_t start = 0;;) {
    const size_t end = NextSeparator(path, separators, start);
    if (visit(path.substr(start, end == std::string_view::npos ? end : end - start))) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// The parts that name something: empty and "." parts name the folder
// itself and are dropped; ".." parts stay, for the caller to judge.
inline std::vector<std::string> PathParts(std::string_view path,
                                          std::string_view separators = AnySeparator) {
  std::vector<std::string> parts;
  AnyPart(path, separators, [&parts](std::string_view part) {
    if (!part.empty() && part != ".") parts.emplace_back(part);
    return false;
  });
  return parts;
}

}  // namespace gobtools
