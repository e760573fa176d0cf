// The rules for names, apart from their bytes: what every reader does with a
// stored name, which file names cannot be stored, and which paths cannot
// stand side by side where letter case is ignored.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gobtools {

// A stored name that would lead outside the folder it is extracted into:
// absolute ("\" or "/" first), with a drive prefix ("C:"), or with a ".." part.
bool IsUnsafeName(std::string_view name);

// The one verdict on a stored name, which every reader follows and every
// writer checks before it stores a name ("\" or "/" between parts).
enum class StoredName {
  File,          // names a file beneath the folder: written there
  Empty,         // names nothing: spillet sends the data to standard output
  LeadsOutside,  // IsUnsafeName: skipped
  Itself,        // only "." and empty parts, such as ".": the folder itself; skipped
  Folder,        // ends in a separator or a "." part, such as "SUB\": no file can take it
};
StoredName JudgeStoredName(std::string_view name);

// A name that a Windows system cannot make, though others can: a part holds
// one of <>:"| or a control character. Such names are stored and extracted
// elsewhere, and noted.
bool IsWindowsOnlyRefused(std::string_view name);

// What keeps a file or folder name from being stored: a "\" would come back
// as a folder separator, and "*" or "?" no Windows system can make.
enum class NameProblem { None, Backslash, Wildcard };
NameProblem ProblemInName(std::string_view name);
// Whether a name holds a wildcard ("*" or "?"), which names no file.
bool HasWildcard(std::string_view name);

// A stored name as a file system ignoring letter case takes it: the parts
// that name something (empty and "." parts dropped), ASCII letters in upper
// case, "\" between them. Names of one such path are one file; a path that
// begins another, followed by "\", is that one's folder.
std::string CaseFoldedPath(std::string_view name);

// Two stored paths that a file system ignoring letter case cannot hold side
// by side: equal ignoring ASCII case, or the earlier one's file where the
// later one needs a folder (or the other way round). Indices into the paths
// given, earlier < later.
struct CaseClash {
  size_t earlier = 0;
  size_t later = 0;
};
// The clash whose later path comes first, if any, with the earliest path
// that one clashes with. Folders whose names differ only in case are no
// clash: unpacking merges them. A clash that passOver takes leaves its later
// path out, as though it were not there, as extraction leaves out the later
// of two such files; each path is looked at once, in order.
std::optional<CaseClash> FindCaseClash(
    size_t count, const std::function<std::string_view(size_t)>& pathAt,
    const std::function<bool(const CaseClash&)>& passOver = nullptr);

}  // namespace gobtools
