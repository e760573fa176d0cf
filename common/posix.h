// What the POSIX half's files share among themselves; nothing above the
// seam includes it.
#pragma once

#include <sys/types.h>

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform.h"

namespace bundra::posix {

// ---- Errors (posix_errors.cpp) ----

// The Win32 number for an errno value.
int32_t CodeOf(int error);
// A folder that cannot be read for want of memory is not an unreadable
// folder: the run ends as anywhere else memory runs out.
void FailIfOutOfMemory(int error);
// An opening that found no file: "no such file" when its folder exists,
// otherwise "a folder on the path is missing".
int32_t OpeningCode(int error, const std::string& path);

// ---- Names and letter case (posix_names.cpp) ----

// The name with "\" turned into "/", under the root when it is relative.
std::string Slashed(const std::string& root, std::string_view name);
// A path with no empty part, which HostPath would change even when it exists.
bool IsPlainPath(const std::string& path);
std::string Join(const std::string& folder, std::string_view name);
// A path's folder ("" for the current one) and its last part.
struct FolderAndLeaf {
  std::string folder;
  std::string leaf;
};
FolderAndLeaf SplitLast(const std::string& path);
// The host path of a name: "\" becomes "/", and each part that does not exist
// as written takes the name of a variant in its folder that differs only in
// ASCII letter case.
std::string HostPath(const std::string& root, std::string_view name);
// The order in which a case-insensitive file system lists a folder.
bool ListsBefore(const std::string& a, const std::string& b);

// The names of one folder by their upper-cased form.
struct FolderNames {
  std::string folder;  // host path; "" for the current folder
  std::unordered_map<std::string, std::string> byUpper;
  void Remember(const std::string& name);
  bool Holds(std::string_view name) const;
};

// What a run knows about folders: the names in a few recently searched
// folders, so that creating many files in one folder costs one folder scan,
// not one each; and the folders made or found in this run, by their name as
// written (with "/"), with their host paths.
class FolderKnowledge {
 public:
  // The folder's names, read once; nullptr when it cannot be read.
  FolderNames* Names(const std::string& hostFolder);
  // A name this run made: the folder's names, if known, gain it.
  void NoteCreated(const std::string& hostPath);
  // Folders that MakeFolder made or found.
  std::unordered_map<std::string, std::string> made;
  // Folders found below the root, for the below-root check: only this run
  // makes folders there, and it makes no links, so for their later entries
  // the last part is all that can lead elsewhere.
  std::unordered_map<std::string, std::string> below;
  void Reset();

 private:
  FolderNames* Cached(const std::string& hostFolder);
  static constexpr size_t CacheSize = 8;
  std::list<FolderNames> recent_;  // the most recently used first
};
FolderKnowledge& Knowledge();

}  // namespace bundra::posix
