#include "name_rules.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "path_parts.h"

namespace gobtools {

bool IsUnsafeName(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '\\' || name.front() == '/') return true;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.size() >= 2 && isLetter(name[0]) && name[1] == ':') return true;
  return AnyPart(name, AnySeparator, [](std::string_view part) {
    // Windows drops trailing dots and blanks, so "..." and ".. " mean ".." there.
    return part.find("..") != std::string_view::npos &&
           part.find_first_not_of(". ") == std::string_view::npos;
  });
}

StoredName JudgeStoredName(std::string_view name) {
  if (name.empty()) return StoredName::Empty;
  if (IsUnsafeName(name)) return StoredName::LeadsOutside;
  const bool namesSomething = AnyPart(
      name, AnySeparator, [](std::string_view part) { return !part.empty() && part != "."; });
  if (!namesSomething) return StoredName::Itself;
  const size_t lastSeparator = name.find_last_of(AnySeparator);
  const std::string_view last =
      lastSeparator == std::string_view::npos ? name : name.substr(lastSeparator + 1);
  return last.empty() || last == "." ? StoredName::Folder : StoredName::File;
}

bool IsWindowsOnlyRefused(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte < 0x20 || std::string_view("<>:\"|").find(c) != std::string_view::npos;
  });
}

bool HasWildcard(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c == '*' || c == '?'; });
}

NameProblem ProblemInName(std::string_view name) {
  if (name.find('\\') != std::string_view::npos) return NameProblem::Backslash;
  if (HasWildcard(name)) return NameProblem::Wildcard;
  return NameProblem::None;
}

std::string CaseFoldedPath(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  AnyPart(name, AnySeparator, [&folded](std::string_view part) {
    if (part.empty() || part == ".") return false;
    if (!folded.empty()) folded += '\\';
    for (const char c : part) folded += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return false;
  });
  return folded;
}

namespace {

// A path as a file system ignoring case compares it, with the folder
// separators lowest: compared as plain bytes, folded paths sort as the file
// system would sort the paths, each followed at once by its equals and by
// the paths beneath it.
std::string FoldedPath(std::string_view path) {
  std::string folded = CaseFoldedPath(path);
  std::replace(folded.begin(), folded.end(), '\\', '\0');
  return folded;
}

// Whether folded path b names a or something beneath a.
bool IsSameOrBeneath(const std::string& a, const std::string& b) {
  if (b.size() < a.size() || b.compare(0, a.size(), a) != 0) return false;
  return b.size() == a.size() || b[a.size()] == '\0';
}

}  // namespace

std::optional<CaseClash> FindCaseClash(size_t count,
                                       const std::function<std::string_view(size_t)>& pathAt) {
  // Each path folded once, not at every comparison of the sort.
  std::vector<std::string> folded(count);
  for (size_t i = 0; i < count; ++i) folded[i] = FoldedPath(pathAt(i));
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&folded](uint32_t a, uint32_t b) {
    const int compared = folded[a].compare(folded[b]);
    return compared != 0 ? compared < 0 : a < b;
  });
  // The paths met that the current one equals or lies beneath, each with the
  // least index among it and those below it.
  struct Met {
    uint32_t index;
    uint32_t least;
  };
  std::vector<Met> enclosing;
  std::optional<CaseClash> first;
  for (const uint32_t index : order) {
    const std::string& path = folded[index];
    while (!enclosing.empty() && !IsSameOrBeneath(folded[enclosing.back().index], path)) {
      enclosing.pop_back();
    }
    const uint32_t least = enclosing.empty() ? index : std::min(enclosing.back().least, index);
    if (!enclosing.empty()) {
      const CaseClash clash{least, std::max(enclosing.back().least, index)};
      if (!first || clash.later < first->later ||
          (clash.later == first->later && clash.earlier < first->earlier)) {
        first = clash;
      }
    }
    enclosing.push_back({index, least});
  }
  return first;
}

}  // namespace gobtools
