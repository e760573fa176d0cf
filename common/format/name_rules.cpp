#include "name_rules.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace gobtools {

namespace {

// Absolute ("\\" or "/" first) or with a drive prefix ("C:").
bool IsRootedName(std::string_view name) {
  if (name.front() == '\\' || name.front() == '/') return true;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

// What the parts of a name between separators hold, seen in one pass.
struct PartsSeen {
  // A part of dots and blanks with ".." in it: Windows drops trailing dots
  // and blanks, so "..." and ".. " mean ".." there.
  bool leadsUp = false;
  bool namesSomething = false;    // a part other than "" and "."
  bool lastNamesNothing = false;  // the last part is "" or "."
};

PartsSeen SeeParts(std::string_view name) {
  PartsSeen seen;
  size_t start = 0;
  bool dotsAndBlanks = true;
  bool twoDots = false;
  for (size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '\\';
    if (c == '\\' || c == '/') {
      const size_t length = i - start;
      const bool namesNothing = length == 0 || (length == 1 && name[start] == '.');
      seen.leadsUp = seen.leadsUp || (twoDots && dotsAndBlanks);
      seen.namesSomething = seen.namesSomething || !namesNothing;
      seen.lastNamesNothing = namesNothing;
      start = i + 1;
      dotsAndBlanks = true;
      twoDots = false;
    } else if (c == '.') {
      twoDots = twoDots || (i > start && name[i - 1] == '.');
    } else if (c != ' ') {
      dotsAndBlanks = false;
    }
  }
  return seen;
}

}  // namespace

bool IsUnsafeName(std::string_view name) {
  return !name.empty() && (IsRootedName(name) || SeeParts(name).leadsUp);
}

StoredName JudgeStoredName(std::string_view name) {
  if (name.empty()) return StoredName::Empty;
  if (IsRootedName(name)) return StoredName::LeadsOutside;
  // Most names hold no ".." and end in a part that names a file: no need
  // to look at each part.
  const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  const bool endsInDot = name.back() == '.' && (name.size() == 1 || isSeparator(name.end()[-2]));
  if (name.find("..") == std::string_view::npos && !isSeparator(name.back()) && !endsInDot) {
    return StoredName::File;
  }
  const PartsSeen seen = SeeParts(name);
  if (seen.leadsUp) return StoredName::LeadsOutside;
  if (!seen.namesSomething) return StoredName::Itself;
  return seen.lastNamesNothing ? StoredName::Folder : StoredName::File;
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

// CaseFoldedPath's bytes, put after what the string holds, in one pass:
// each part's bytes upper-cased and a separator after it, a part that names
// nothing taken back.
void AppendCaseFolded(std::string& folded, std::string_view name) {
  const size_t start = folded.size();
  folded.resize(start + name.size() + 1);  // at most every byte and one separator more
  char* const begin = folded.data() + start;
  char* out = begin;
  char* part = begin;  // where the part being copied begins
  const auto endPart = [&out, &part] {
    if (out == part || (out == part + 1 && *part == '.')) {
      out = part;
    } else {
      *out++ = '\\';
      part = out;
    }
  };
  for (const char c : name) {
    if (c == '\\' || c == '/') {
      endPart();
    } else {
      *out++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  endPart();
  if (out != begin) --out;  // the separator after the last part
  folded.resize(start + static_cast<size_t>(out - begin));
}

}  // namespace

std::string CaseFoldedPath(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  AppendCaseFolded(folded, name);
  return folded;
}

namespace {

// FNV-1a: a path's hash and, on the way, each of its folders' (a folder's
// hash is the state before its separator).
constexpr uint64_t HashStart = 14695981039346656037ULL;
constexpr uint64_t HashFactor = 1099511628211ULL;
constexpr uint64_t HashedByte(uint64_t hash, char c) {
  return (hash ^ static_cast<uint8_t>(c)) * HashFactor;
}

}  // namespace

std::optional<CaseClash> FindCaseClash(size_t count,
                                       const std::function<std::string_view(size_t)>& pathAt,
                                       const std::function<bool(const CaseClash&)>& passOver) {
  constexpr uint32_t None = UINT32_MAX;
  // Every path folded, side by side in one string, and its hash.
  size_t longest = 0;
  for (size_t i = 0; i < count; ++i) longest += pathAt(i).size() + 1;
  std::string folded;
  folded.reserve(longest);
  std::vector<uint32_t> starts(count + 1);
  std::vector<uint64_t> hashes(count);
  for (size_t i = 0; i < count; ++i) {
    starts[i] = static_cast<uint32_t>(folded.size());
    AppendCaseFolded(folded, pathAt(i));
    uint64_t hash = HashStart;
    for (size_t at = starts[i]; at < folded.size(); ++at) hash = HashedByte(hash, folded[at]);
    hashes[i] = hash;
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
  const auto slotOf = [&slots, &hashes, &pathOf](std::string_view path,
                                                 uint64_t hash) -> uint32_t& {
    for (size_t at = static_cast<size_t>(hash);; ++at) {
      uint32_t& slot = slots[at & (slots.size() - 1)];
      if (slot == None || (hashes[slot] == hash && pathOf(slot) == path)) return slot;
    }
  };
  std::vector<uint32_t> firstOf(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t& slot = slotOf(pathOf(i), hashes[i]);
    if (slot == None) slot = i;
    firstOf[i] = slot;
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
    uint64_t hash = HashStart;
    for (size_t end = 0; end < path.size(); ++end) {
      if (path[end] == '\\') {
        if (const uint32_t named = slotOf(path.substr(0, end), hash); named != None) {
          if (taken[named].file != None) earlier = taken[named].file;
          way.push_back(&taken[named]);
        }
      }
      hash = HashedByte(hash, path[end]);
    }
    Taken& at = taken[firstOf[i]];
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
