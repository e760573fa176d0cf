#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_map>

#include "gob.h"
#include "name_rules.h"
#include "path_parts.h"
#include "system.h"

namespace gobtools {

namespace {

// How an entry is named in a finding: its number (from 1) and its name.
std::string Described(const std::vector<TIndexEntry>& entries, size_t i) {
  return "entry " + std::to_string(i + 1) + " (" + Shown(NameOf(entries[i])) + ")";
}

// What the checks found, said as found and counted for the closing line.
struct Findings {
  int problems = 0;
  int notes = 0;

  void Problem(const std::string& what) {
    Diagnose(what);
    NoteExit(ExitProblems);
    ++problems;
  }
  void Note(const std::string& what) {
    Diagnose("note: " + what);
    ++notes;
  }
};

std::string Counted(size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void CheckData(Findings& found, const std::vector<TIndexEntry>& entries, int64_t fileSize) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const TIndexEntry& entry = entries[i];
    if (!DataInside(entry, fileSize)) {
      found.Problem(Described(entries, i) + ": its data lie outside the file (offset " +
                    std::to_string(entry.offset) + ", size " + std::to_string(entry.size) +
                    ", file of " + std::to_string(fileSize) + " bytes)");
    }
  }
}

// What a test says of a name that extraction does not write as a file; ""
// for one it does.
std::string_view NameFinding(StoredName verdict) {
  switch (verdict) {
    case StoredName::Empty:
      return "an empty name; spillet writes its data to standard output, gob extract skips it";
    case StoredName::LeadsOutside:
      return "the name leads outside the folder; spillet skips it";
    case StoredName::Itself:
      return "the name stands for the folder itself, not a file; extraction skips it";
    case StoredName::Folder:
      return "the name ends as a folder's name, not a file's; extraction fails for it";
    case StoredName::File:
      break;
  }
  return "";
}

void CheckNames(Findings& found, const std::vector<TIndexEntry>& entries) {
  // Spillet writes the entries in order: of two names equal ignoring case,
  // the later one's data are what remains.
  std::unordered_map<std::string, size_t> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = NameOf(entries[i]);
    if (const std::string_view what = NameFinding(JudgeStoredName(name)); !what.empty()) {
      found.Problem(Described(entries, i) + ": " + std::string(what));
      continue;
    }
    if (IsWindowsOnlyRefused(name)) {
      found.Note(Described(entries, i) +
                 ": a name that Windows cannot hold; extraction there fails");
    }
    const auto [earlier, inserted] = seen.try_emplace(CaseFoldedPath(name), i);
    if (!inserted) {
      found.Problem(Described(entries, i) + ": the same name ignoring case as " +
                    Described(entries, earlier->second) + "; this later one wins on extraction");
      earlier->second = i;
    }
  }
}

// A file whose name another entry needs for a folder, in either order:
// extraction makes the earlier of them and fails the other, and gob mount
// shows what extraction leaves.
void CheckFilesNamedLikeFolders(Findings& found, const std::vector<TIndexEntry>& entries) {
  const auto compared = [&entries](size_t i) -> std::string {
    const std::string name = NameOf(entries[i]);
    return JudgeStoredName(name) == StoredName::File ? CaseFoldedPath(name) : "";
  };
  // Each folder the names need, with the first entry that needs it.
  std::unordered_map<std::string, size_t> folders;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = compared(i);
    for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1)) {
      folders.try_emplace(name.substr(0, at), i);
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = compared(i);
    if (name.empty()) continue;
    if (const auto folder = folders.find(name); folder != folders.end()) {
      found.Problem(Described(entries, i) + ": a file where " + Described(entries, folder->second) +
                    " needs a folder; extraction and gob mount keep the earlier of the two");
    }
  }
}

// Two names that extraction keeps apart but that decode, part by part, to
// one text: the mount shows the one not stored as that text under its
// stored bytes. Each folder on the way is compared as well as the whole name.
void CheckNamesDecodedAlike(Findings& found, const std::vector<TIndexEntry>& entries) {
  // Each decoded path seen: its stored spelling as compared, and the first entry.
  std::unordered_map<std::string, std::pair<std::string, size_t>> decodedPaths;
  std::set<std::pair<size_t, size_t>> noted;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = NameOf(entries[i]);
    // As the mount: only what extraction writes is shown.
    if (JudgeStoredName(name) != StoredName::File) continue;
    std::string stored;
    std::string decoded;
    for (const std::string& part : PathParts(name)) {
      if (!stored.empty()) {
        stored += '\\';
        decoded += '\\';
      }
      stored += part;
      decoded += DecodedPart(part);
      const auto [seen, inserted] =
          decodedPaths.try_emplace(CaseFoldedPath(decoded), CaseFoldedPath(stored), i);
      if (inserted || seen->second.first == CaseFoldedPath(stored)) continue;
      if (noted.emplace(seen->second.second, i).second) {
        found.Note(Described(entries, i) + ": the same text as " +
                   Described(entries, seen->second.second) +
                   ", stored in other bytes; gob mount shows the one not stored as that text under "
                   "its stored bytes");
      }
    }
  }
}

// Data of two entries that share bytes: legal, the format allows it.
void CheckOverlaps(Findings& found, const std::vector<TIndexEntry>& entries, int64_t fileSize) {
  std::vector<size_t> order;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].size > 0 && DataInside(entries[i], fileSize)) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&entries](size_t a, size_t b) {
    return entries[a].offset != entries[b].offset ? entries[a].offset < entries[b].offset : a < b;
  });
  // The entry whose data reach furthest among those before: the one an
  // overlap is reported against.
  size_t furthest = 0;
  int64_t reach = -1;
  for (const size_t i : order) {
    const int64_t end = int64_t{entries[i].offset} + entries[i].size;
    if (entries[i].offset < reach) {
      found.Note(Described(entries, i) + ": its data overlap those of " +
                 Described(entries, furthest));
    }
    if (end > reach) {
      reach = end;
      furthest = i;
    }
  }
}

}  // namespace

bool DataInside(const TIndexEntry& entry, int64_t fileSize) {
  return entry.offset >= 0 && entry.size >= 0 && int64_t{entry.offset} + entry.size <= fileSize;
}

void TestArchive(const GobOptions& options) {
  Findings found;
  TCheckedFile archive;
  const TArchiveIndex index = ReadWholeIndex(archive, CutIndex::Read);
  CloseChecked(archive);
  // Said when the index was read.
  if (index.entries.size() < static_cast<size_t>(index.header.entryCount)) ++found.problems;
  CheckData(found, index.entries, index.fileSize);
  CheckNames(found, index.entries);
  CheckFilesNamedLikeFolders(found, index.entries);
  CheckNamesDecodedAlike(found, index.entries);
  CheckOverlaps(found, index.entries, index.fileSize);
  // A word for a sound archive, as unzip -t gives; the problems speak for themselves.
  if (found.problems > 0 || options.quiet) return;
  std::string line = Shown(options.archive) + ": " +
                     Counted(index.entries.size(), "entry", "entries") + ", no problems found";
  if (found.notes > 0) line += ", " + Counted(static_cast<size_t>(found.notes), "note", "notes");
  WriteLine(line);
}

}  // namespace gobtools
