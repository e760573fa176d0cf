#include "name_rules.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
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

std::optional<CaseClash> FindCaseClash(size_t count,
                                       const std::function<std::string_view(size_t)>& pathAt,
                                       const std::function<bool(const CaseClash&)>& passOver) {
  constexpr uint32_t None = UINT32_MAX;
  // The folded paths side by side in one string, made as they are met;
  // folding never lengthens a path, so the string never moves and the map
  // looks at its bytes.
  size_t longest = 0;
  for (size_t i = 0; i < count; ++i) longest += pathAt(i).size();
  std::string folded;
  folded.reserve(longest);
  // What the paths taken so far, in index order, put at a folded path: a
  // file, and a folder with the first index that needs it, the least.
  struct Taken {
    uint32_t file = None;
    uint32_t folder = None;
  };
  std::unordered_map<std::string_view, Taken> taken;
  taken.reserve(count);
  std::vector<Taken*> way;  // the folders on a path's way
  for (size_t i = 0; i < count; ++i) {
    const size_t start = folded.size();
    folded += CaseFoldedPath(pathAt(i));
    const std::string_view path = std::string_view(folded).substr(start);
    // What this path clashes with among those taken: a file on its way, its
    // equal, or the files beneath it. At most one of these is there, as
    // those taken do not clash with one another.
    uint32_t earlier = None;
    way.clear();
    for (size_t end = path.find('\\'); end != std::string_view::npos;
         end = path.find('\\', end + 1)) {
      Taken& folder = taken[path.substr(0, end)];
      if (folder.file != None) earlier = folder.file;
      way.push_back(&folder);
    }
    Taken& at = taken[path];
    if (at.file != None) earlier = at.file;
    if (at.folder != None) earlier = at.folder;
    if (earlier != None) {
      const CaseClash clash{earlier, i};
      if (!passOver || !passOver(clash)) return clash;
      continue;
    }
    at.file = static_cast<uint32_t>(i);
    for (Taken* folder : way) folder->folder = std::min(folder->folder, at.file);
  }
  return std::nullopt;
}

}  // namespace gobtools
