#include "name_rules.h"

#include <algorithm>
#include <cstdint>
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

namespace {

// CaseFoldedPath's bytes, put after what the string holds.
void AppendCaseFolded(std::string& folded, std::string_view name) {
  const size_t start = folded.size();
  AnyPart(name, AnySeparator, [&folded, start](std::string_view part) {
    if (part.empty() || part == ".") return false;
    if (folded.size() > start) folded += '\\';
    for (const char c : part) folded += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return false;
  });
}

}  // namespace

std::string CaseFoldedPath(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  AppendCaseFolded(folded, name);
  return folded;
}

std::optional<CaseClash> FindCaseClash(size_t count,
                                       const std::function<std::string_view(size_t)>& pathAt,
                                       const std::function<bool(const CaseClash&)>& passOver) {
  constexpr uint32_t None = UINT32_MAX;
  // Every path folded, side by side in one string (folding never
  // lengthens a path).
  size_t longest = 0;
  for (size_t i = 0; i < count; ++i) longest += pathAt(i).size();
  std::string folded;
  folded.reserve(longest);
  std::vector<uint32_t> starts(count + 1);
  for (size_t i = 0; i < count; ++i) {
    starts[i] = static_cast<uint32_t>(folded.size());
    AppendCaseFolded(folded, pathAt(i));
  }
  starts[count] = static_cast<uint32_t>(folded.size());
  const auto pathOf = [&folded, &starts](uint32_t i) {
    return std::string_view(folded).substr(starts[i], starts[i + 1] - starts[i]);
  };
  // The first index of each folded path, in a table at most half full,
  // looked up by the path's hash and then the next slots in turn. Only a
  // path given can lie on another's way: the folders that none names
  // need no place.
  size_t slotCount = 1;
  while (slotCount < 2 * count) slotCount *= 2;
  std::vector<uint32_t> slots(slotCount, None);
  const auto slotOf = [&slots, &pathOf](std::string_view path) -> uint32_t& {
    for (size_t at = std::hash<std::string_view>{}(path);; ++at) {
      uint32_t& slot = slots[at & (slots.size() - 1)];
      if (slot == None || pathOf(slot) == path) return slot;
    }
  };
  for (uint32_t i = 0; i < count; ++i) {
    if (uint32_t& slot = slotOf(pathOf(i)); slot == None) slot = i;
  }
  // What the paths taken so far, in index order, put at a folded path (by
  // its first index): a file, and a folder with the first index that needs
  // it, the least.
  struct Taken {
    uint32_t file = None;
    uint32_t folder = None;
  };
  std::vector<Taken> taken(count);
  std::vector<Taken*> way;  // the paths named that lie on a path's way
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view path = pathOf(i);
    // What this path clashes with among those taken: a file on its way, its
    // equal, or the files beneath it. At most one of these is there, as
    // those taken do not clash with one another.
    uint32_t earlier = None;
    way.clear();
    for (size_t end = path.find('\\'); end != std::string_view::npos;
         end = path.find('\\', end + 1)) {
      const uint32_t named = slotOf(path.substr(0, end));
      if (named == None) continue;
      if (taken[named].file != None) earlier = taken[named].file;
      way.push_back(&taken[named]);
    }
    Taken& at = taken[slotOf(path)];
    if (at.file != None) earlier = at.file;
    if (at.folder != None) earlier = at.folder;
    if (earlier != None) {
      const CaseClash clash{earlier, i};
      if (!passOver || !passOver(clash)) return clash;
      continue;
    }
    at.file = i;
    for (Taken* folder : way) folder->folder = std::min(folder->folder, i);
  }
  return std::nullopt;
}

}  // namespace gobtools
