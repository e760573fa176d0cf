// What the POSIX half's files share among themselves; nothing above the
// seam includes it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "folder_names.h"
#include "path_parts.h"
#include "platform.h"

namespace gobtools::posix {

// ---- Errors (errors.cpp) ----

// The Win32 number for an errno value; the errno is kept for the host's
// words (HostErrorFor).
int32_t CodeOf(int error);
int HostErrorFor(int32_t code);
// A folder that cannot be read for want of memory is not an unreadable
// folder: the run ends as anywhere else memory runs out.
void FailIfOutOfMemory(int error);
// The errno of a lookup that a test's fault plan fails with a Win32 code:
// access denied, an I/O error or no memory as such, anything else as a name
// that does not exist.
int LookupErrorOf(int32_t code);
// An opening that found no file: "no such file" when its folder exists,
// otherwise "a folder on the path is missing".
int32_t OpeningCode(int error, const std::string& path);

// ---- Descriptors (replace.cpp) ----

// The kernel's own names of this process's descriptors: opening one opens
// what the descriptor holds, whatever its name leads to by now.
constexpr const char* OwnDescriptors = "/proc/self/fd";
std::string DescriptorPath(int fd);

// ---- Standard streams (streams.cpp) ----

// Writes all bytes to a descriptor, again after an interruption: 0, or the
// errno. Async-signal-safe, for the interruption handler too.
int WriteAll(int fd, const char* data, size_t size);

// ---- Names and letter case (names.cpp) ----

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
// Whether a resolution beneath the root failed because the name leads outside.
bool IsLeavingError(int error);
// The host path of a name: "\" becomes "/", and each part that does not exist
// as written takes the name of a variant in its folder that differs only in
// ASCII letter case.
std::string HostPath(platform::RootState& root, std::string_view name);

// The first count parts joined by "/", as a key that ignores letter case.
std::string KeyOf(const std::vector<std::string>& parts, size_t count);
// The same, keeping letter case: a name as written.
std::string ExactKeyOf(const std::vector<std::string>& parts, size_t count);

// ---- Opening beneath the root (beneath.cpp) ----

// The root's descriptor for the *at calls: the current folder, or the root
// folder opened once; -1 with errno when it cannot be opened (tried again
// at the next call).
int RootDescriptor(platform::RootState& root);
// Opens a path beneath a folder descriptor, as the kernel resolves it with
// RESOLVE_BENEATH: links are followed while every step stays beneath, and
// a step that leaves fails with EXDEV. Where the kernel cannot, a walk of
// O_NOFOLLOW openings, part by part, does the same. A descriptor, or -1 with errno.
int OpenBeneath(int folder, const std::string& path, int flags, mode_t mode = 0);

struct IdentityHash {
  size_t operator()(const platform::Identity& identity) const {
    return std::hash<uint64_t>()(identity.index * 31 + identity.device);
  }
};

// A folder of an entry's path, resolved beneath the root.
struct Resolution {
  // Failed: the system could not tell (no descriptor left, say); error says why.
  enum class Outcome { Found, Missing, Outside, Failed };
  Outcome outcome = Outcome::Missing;
  platform::Identity identity;
  std::string text;  // its path beneath the root, in the spellings on disk
  int error = 0;     // the errno of a resolution that Failed
};

// What is known about the folders beneath one root, kept in its RootState
// and gone with it: the names in every folder the run touched, by the folder's
// identity, kept up to date with the names the run makes; which spelling
// each folder of a name resolved to; which folders were made or found.
class FolderKnowledge {
 public:
  // The folder's names, read once per run from the folder's descriptor;
  // nullptr when it cannot be read.
  FolderNames* Names(int folder, const platform::Identity& identity);
  // The names of a folder already read; nullptr when not.
  FolderNames* Names(const platform::Identity& identity);
  FolderNames* NamesAt(const std::string& hostFolder);
  // A name this run made: its folder's names, if known, gain it.
  void NoteCreated(const std::string& hostPath);
  // The folders of a name as written (an exact key): the spellings found on disk,
  // and the identity found there, which picks the folder's names. The kernel
  // resolves the spellings again for every entry; a folder swapped for
  // another inside the root meanwhile only makes a letter-case match miss.
  struct Spelled {
    std::string text;
    std::optional<platform::Identity> identity;
  };
  std::unordered_map<std::string, Spelled> spellings;
  // Host paths of folders listed, by name as written: the scan and later
  // lookups start from the deepest one known, so depth costs nothing extra.
  std::unordered_map<std::string, std::string> hostFolders;
  // Folders that MakeFolder made or found, by key.
  std::unordered_set<std::string> made;

 private:
  std::unordered_map<platform::Identity, FolderNames, IdentityHash> listings_;
};
// Resolves the folders of a name (parts, the first count of them) beneath
// the root, and reads their names once.
Resolution ResolveFolder(platform::RootState& root, const std::vector<std::string>& parts,
                         size_t count);

}  // namespace gobtools::posix

namespace gobtools::platform {

// A root folder on a POSIX host: its descriptor, opened once, and what is
// known of the folders beneath it.
struct RootState {
  std::string folder;  // "" for the current folder
  int fd = -2;         // not opened yet
  std::optional<Identity> identity;
  posix::FolderKnowledge knowledge;
  explicit RootState(std::string root) : folder(std::move(root)) {}
  RootState(const RootState&) = delete;
  RootState& operator=(const RootState&) = delete;
  ~RootState();
};

}  // namespace gobtools::platform
