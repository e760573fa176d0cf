#include "name_rules.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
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

NameProblem ProblemInName(std::string_view name) {
  if (name.find('\\') != std::string_view::npos) return NameProblem::Backslash;
  if (name.find_first_of("*?") != std::string_view::npos) return NameProblem::Wildcard;
  return NameProblem::None;
}

namespace {

// A path's byte as a file system ignoring case compares it, with the folder
// separators lowest: a path is then followed at once by its equals and by
// the paths beneath it.
uint8_t Folded(char c) {
  if (c == '\\' || c == '/') return 0;
  return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

int CompareFolded(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (Folded(a[i]) != Folded(b[i])) return Folded(a[i]) < Folded(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Whether b names a or something beneath a, ignoring case.
bool IsSameOrBeneath(std::string_view a, std::string_view b) {
  if (b.size() < a.size() || CompareFolded(a, b.substr(0, a.size())) != 0) return false;
  return b.size() == a.size() || Folded(b[a.size()]) == 0;
}

}  // namespace

std::optional<CaseClash> FindCaseClash(size_t count,
                                       const std::function<std::string_view(size_t)>& pathAt) {
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&pathAt](uint32_t a, uint32_t b) {
    const int compared = CompareFolded(pathAt(a), pathAt(b));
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
    const std::string_view path = pathAt(index);
    while (!enclosing.empty() && !IsSameOrBeneath(pathAt(enclosing.back().index), path)) {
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
