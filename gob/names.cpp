#include <unordered_map>

#include "gob.h"
#include "path_parts.h"
#include "system.h"
#include "wildcard.h"

namespace gobtools {

namespace {

// A name as compared: ASCII upper case, "\" between folders, no separator at
// either end.
std::string ComparedName(std::string_view name) {
  std::string compared = UpperAscii(name);
  for (char& c : compared) {
    if (c == '/') c = '\\';
  }
  const size_t first = compared.find_first_not_of('\\');
  if (first == std::string::npos) return {};
  const size_t last = compared.find_last_not_of('\\');
  return compared.substr(first, last - first + 1);
}

int64_t comparisons = 0;

bool IsPattern(std::string_view given) {
  return given.find_first_of("*?") != std::string_view::npos;
}

// The name itself, then each of its folders: the name up to a separator.
template <typename Visit>
bool AnyFolderOrWhole(std::string_view name, Visit visit) {
  if (visit(name)) return true;
  return AnyPart(name, "\\", [&](std::string_view part) {
    const auto end = static_cast<size_t>(part.data() + part.size() - name.data());
    return end < name.size() && visit(name.substr(0, end));
  });
}

}  // namespace

bool Selects(std::string_view given, std::string_view stored) {
  const std::string pattern = ComparedName(given);
  const std::string name = ComparedName(stored);
  return AnyFolderOrWhole(name, [&pattern](std::string_view part) {
    ++comparisons;
    return MatchesWildcard(pattern, part);
  });
}

int64_t NameComparisons() {
  return comparisons;
}

// Literal names are looked up once per entry and folder in a hash set; only
// patterns are matched against every entry.
std::vector<bool> SelectEntries(const std::vector<TIndexEntry>& entries,
                                const std::vector<std::string>& names, bool* allFound) {
  comparisons = 0;
  std::vector<bool> chosen(entries.size(), names.empty());
  std::vector<bool> found(names.size(), false);
  std::unordered_map<std::string, std::vector<size_t>> literals;  // compared name: names given
  std::vector<size_t> patterns;
  for (size_t n = 0; n < names.size(); ++n) {
    if (IsPattern(names[n])) {
      patterns.push_back(n);
    } else {
      literals[ComparedName(names[n])].push_back(n);
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = ComparedName(NameOf(entries[i]));
    AnyFolderOrWhole(name, [&](std::string_view part) {
      ++comparisons;
      const auto literal = literals.find(std::string(part));
      if (literal == literals.end()) return false;
      chosen[i] = true;
      for (const size_t n : literal->second) found[n] = true;
      return false;  // a shorter folder may be named too
    });
    for (const size_t n : patterns) {
      if (Selects(names[n], NameOf(entries[i]))) {
        chosen[i] = true;
        found[n] = true;
      }
    }
  }
  for (size_t n = 0; n < names.size(); ++n) {
    if (found[n]) continue;
    if (allFound != nullptr) *allFound = false;
    Diagnose(Shown(names[n]) + ": no such entry");
    NoteExit(ExitProblems);
  }
  return chosen;
}

}  // namespace gobtools
