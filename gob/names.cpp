#include "gob.h"
#include "system.h"
#include "wildcard.h"

namespace bundra {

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

bool Selects(std::string_view given, std::string_view stored) {
  const std::string pattern = ComparedName(given);
  const std::string name = ComparedName(stored);
  if (MatchesWildcard(pattern, name)) return true;
  // A folder of the entry: the part of its name before a separator.
  for (size_t end = name.find('\\'); end != std::string::npos; end = name.find('\\', end + 1)) {
    if (MatchesWildcard(pattern, std::string_view(name).substr(0, end))) return true;
  }
  return false;
}

std::vector<bool> SelectEntries(const std::vector<TIndexEntry>& entries,
                                const std::vector<std::string>& names, bool* allFound) {
  std::vector<bool> chosen(entries.size(), names.empty());
  for (const std::string& given : names) {
    bool found = false;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (Selects(given, NameOf(entries[i]))) {
        chosen[i] = true;
        found = true;
      }
    }
    if (!found) {
      if (allFound != nullptr) *allFound = false;
      Diagnose(Shown(given) + ": no such entry");
      NoteExit(ExitProblems);
    }
  }
  return chosen;
}

}  // namespace bundra
