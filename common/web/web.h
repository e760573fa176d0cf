// What the web half's files share among themselves; nothing above the seam
// includes it. The half reaches no file system of the run-time: every name
// goes to the page's volume (volume_imports.js) as bytes, and every answer
// comes back as a count, a handle, or a negative volume error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "folder_names.h"
#include "platform.h"

// What the volume tells of a name or an open file, every field a double so
// that JavaScript writes it as it is: sizes and times past 32 bits fit.
struct WebStatus {
  double kind;      // a VolumeKind
  double readOnly;  // 1 where the file may not be written
  double size;
  double time;    // seconds since 1970
  double device;  // with index, what identifies the file
  double index;
};

// The volume's calls (volume_imports.js). A negative answer is a volume
// error: -1 - its place in VolumeErrors (errors.cpp). Positions and counts
// past 32 bits travel as doubles, exact up to 2^53.
extern "C" {
int web_stat(const char* name, size_t length, WebStatus* status);
int web_list(const char* name, size_t length, size_t* nameBytes);
void web_take_listing(char* names, uint32_t* lengths, WebStatus* statuses);
int web_open(const char* name, size_t length, int how);
int web_handle_status(int handle, WebStatus* status);
double web_read(int handle, void* buffer, size_t count, double position);
double web_write(int handle, const void* buffer, size_t count, double position);
int web_truncate(int handle, double size);
double web_copy(int from, double fromPosition, int to, double toPosition, double count);
int web_close(int handle);
int web_sync(int handle);
int web_mode(int handle);
int web_set_mode(int handle, int mode);
int web_make_folder(const char* name, size_t length);
int web_rename(const char* from, size_t fromLength, const char* to, size_t toLength, int replace);
int web_remove(const char* name, size_t length);
int web_stream_write(int which, const char* data, size_t size);
double web_stream_read(void* buffer, size_t count);
}

namespace gobtools::web {

enum class VolumeKind { Missing = 0, File = 1, Folder = 2, Other = 3 };
// How web_open opens a file.
enum class Opening { Read = 0, Update = 1, CreateNew = 2 };
// The handles of standard input and output; the volume's own start above them.
constexpr platform::Handle StandardInput = 0;
constexpr platform::Handle StandardOutput = 1;

// ---- Errors (errors.cpp) ----

// The Win32 number for a volume error (a negative answer); the C library's
// errno of the same name is kept for the host's words (HostErrorFor).
int32_t CodeOf(int volumeError);
// A volume error for an errno of the C library's, for answers the half
// makes itself.
int32_t CodeOfErrno(int error);
// Whether a negative answer is that errno's volume error.
bool IsError(int volumeError, int error);
// An opening that found no file: "no such file" when its folder exists,
// otherwise "a folder on the path is missing".
int32_t OpeningCode(int volumeError, const std::string& path);
// The errno behind a code: the one the code was last made from, or the one
// it usually stands for (0 for a refusal of the layer's own).
int HostErrorFor(int32_t code);

// ---- Names and letter case (names.cpp) ----

std::string Slashed(std::string_view name);
std::string Join(const std::string& folder, std::string_view name);
struct FolderAndLeaf {
  std::string folder;
  std::string leaf;
};
FolderAndLeaf SplitLast(const std::string& path);
// What a host path names; kind Missing with the volume error in error.
struct Found {
  VolumeKind kind = VolumeKind::Missing;
  WebStatus status{};
  int error = 0;
};
Found Stat(const std::string& path);
platform::Identity IdentityOf(const WebStatus& status);
// The host path of a name: "\" becomes "/", and each part that does not
// exist as written takes the name of a variant in its folder that differs
// only in ASCII letter case, the first in listing order.
std::string HostPath(platform::RootState& root, std::string_view name);
// Whether a name beneath the root leads outside it: absolute, or with a
// ".." part. The volume holds no links, so nothing else leads out.
bool LeadsOutside(const std::string& slashed, const std::vector<std::string>& parts);

// The names of a host folder, read once per root and kept up to date with
// what the run makes, renames and removes: the volume belongs to one run at
// a time. nullptr when it cannot be read.
FolderNames* NamesAt(platform::RootState& root, const std::string& hostFolder);
// A name made or removed: every root that knows its folder's names learns it.
void NoteCreated(const std::string& hostPath);
void NoteRemoved(const std::string& hostPath);

// ---- Files (files.cpp) ----

// Records an opening in the table of files open here (files open for
// writing share nothing, files open for reading share reading); 0, or
// SharingViolation with the handle closed.
int32_t Record(int handle, bool writing, platform::OpenedFile& file);
// Whether a file is open here for writing, or at all when writing.
bool IsShared(const platform::Identity& identity, bool writing);
// What keeps an existing file from being emptied: open here, a folder, not
// a file, read-only; 0 when nothing does.
int32_t RefusalToEmpty(const Found& found);

}  // namespace gobtools::web

namespace gobtools::platform {

// A root folder on the volume: its name, and the names of the folders
// beneath it that the run has read.
struct RootState {
  std::string folder;                                  // "" for the volume's own
  std::unordered_map<std::string, FolderNames> names;  // by host folder
};

}  // namespace gobtools::platform
