// Names from files (-T, as tar reads them) and paths left out (--exclude,
// with tar's meaning).
#include <memory>

#include "gob.h"
#include "path_parts.h"
#include "read_through.h"
#include "system.h"
#include "wildcard.h"

namespace gobtools {

namespace {

// More than any list of names that an archive's 8192 entries could use.
constexpr int64_t MaxListBytes = 16 * 1024 * 1024;
constexpr int32_t ListBlock = 65536;

// The whole of a file of names; "-" is standard input.
std::string ReadList(const std::string& name) {
  TCheckedFile file;
  std::string text;
  try {
    OpenExisting(file, name == "-" ? "" : name);
    const std::unique_ptr<char[]> block = std::make_unique<char[]>(ListBlock);
    for (int32_t got = ListBlock; got == ListBlock;) {
      got = ReadUpTo(file, block.get(), ListBlock);
      text.append(block.get(), static_cast<size_t>(got));
      if (static_cast<int64_t>(text.size()) > MaxListBytes) {
        Diagnose(Shown(name) + ": more than 16 MiB of names");
        EndRun(ExitUnusable);
      }
    }
    CloseChecked(file);
  } catch (const EInOutError& failure) {
    Diagnose(Shown(name) + ": " + HostMessage(failure));
    EndRun(ExitUnusable);
  }
  return text;
}

// Each name of a list: ended by a NUL byte, or by a line end (LF, or CR LF
// from Windows); empty ones dropped, as tar drops them.
std::vector<std::string> NamesIn(const std::string& text, bool nullEnded) {
  std::vector<std::string> names;
  const char end = nullEnded ? '\0' : '\n';
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find(end, start);
    if (stop == std::string::npos) stop = text.size();
    std::string name = text.substr(start, stop - start);
    if (!nullEnded && name.ends_with('\r')) name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    start = stop + 1;
  }
  return names;
}

// A pattern or path as compared: "\" between parts, none at either end.
std::string Compared(std::string_view path) {
  std::string out;
  for (const std::string& part : PathParts(path)) out += (out.empty() ? "" : "\\") + part;
  return out;
}

}  // namespace

void ReadListedNames(GobOptions& options) {
  for (const std::string& list : options.namesFrom) {
    for (std::string& name : NamesIn(ReadList(list), options.nullEnded)) {
      options.names.push_back(std::move(name));
    }
  }
}

std::vector<bool> SelectGiven(const std::vector<TIndexEntry>& entries, const GobOptions& options,
                              bool* allFound) {
  // An empty list asks for nothing, not for everything.
  if (options.names.empty() && !options.namesFrom.empty()) {
    return std::vector<bool>(entries.size(), false);
  }
  return SelectEntries(entries, options.names, allFound);
}

bool IsExcluded(std::string_view path, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return false;
  std::vector<std::string> compared;
  for (const std::string& pattern : patterns) compared.push_back(Compared(pattern));
  const std::vector<std::string> parts = PathParts(path);
  // Every run of parts: each final part of the path and of its folders.
  for (size_t end = 1; end <= parts.size(); ++end) {
    std::string tail;
    for (size_t start = end; start-- > 0;) {
      tail = parts[start] + (tail.empty() ? "" : "\\" + tail);
      for (const std::string& pattern : compared) {
        if (MatchesWildcard(pattern, tail)) return true;
      }
    }
  }
  return false;
}

}  // namespace gobtools
