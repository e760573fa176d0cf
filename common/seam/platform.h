// The seam: what each platform's half of the layer gives the shared half.
// A half gives, each declared below:
//   roots:     the state kept for one root folder (its descriptor, what was learnt of its folders);
//   files:     opening beneath the root, two-step writing, transfers, closing, renaming;
//   pipes:     a pipe or FIFO named as an archive, a nameless spool to hold what it gave;
//   replacing: opening in place, identities, unnamed files, kept attributes, locks, syncs;
//   folders:   listings (bits of attributes.h), making, identities, the root's bounds;
//   errors:    the host's own error behind a code, and its text;
//   process:   the start, the console, interruptions, the program's own path;
//   streams:   line ends, standard error, the clock, the user's character set.
// Every answer is a code of error_codes.h (0 for success) in the Win32
// numbering, and a half includes nothing but the seam's and the format's
// headers (the build compiles it seeing only those two folders).
// Primitives only: every policy above them (raising failures, short
// transfers, the temporary archive, the console, the attribute filter, the
// fault hook) is written once in the shared half, which reaches these
// through primitives.h alone. Names are relative to a root folder ("" for
// the current folder), whose state the half keeps in a RootState, and use
// "\" or "/".
// Implemented by posix/*.cpp or win32/*.cpp, a file per concern.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gobtools {

// Only this many characters of a longer name are used.
constexpr size_t MaxPathLength = 259;

}  // namespace gobtools

namespace gobtools::platform {

using Handle = intptr_t;

// What identifies a file or folder whatever the name that reached it.
struct Identity {
  uint64_t device = 0;
  uint64_t index = 0;
  bool operator==(const Identity&) const = default;
};

// A file just opened.
struct OpenedFile {
  Handle handle = -1;
  bool positioned = false;  // a disk file: transfers name their position
  int64_t size = 0;         // its size at the opening, for a disk file
};

// ---- Roots (no fault kind: nothing is opened until a name is) ----

// What a half keeps for one root folder while it is in use: the folder's
// name, and what the half learns beneath it (a descriptor, the names in its
// folders). Each half defines it; the shared half owns it through a
// RootStateOwner, whose deleter the half gives, and hands it to every
// primitive that resolves a name.
struct RootState;
using RootStateOwner = std::unique_ptr<RootState, void (*)(RootState*)>;
// The state of the root folder of that name ("" for the current folder);
// nothing is asked of the system yet.
RootStateOwner MakeRootState(const std::string& folder);

// ---- Files (fault kinds: Open, Read, Write, Seek, Close, Rename) ----

// An existing file, for reading; other programs may still read it.
int32_t OpenForReading(RootState& root, const std::string& name, OpenedFile& file);
// A file for writing, opened before it is written to and emptied or
// replaced only when FinishWriting says so; the name is resolved once.
struct PreparedFile {
  enum class Kind {
    None,      // nothing open: the name leads outside, or the opening failed
    Created,   // made by this opening, empty
    Existing,  // open, not yet emptied
    Replaced,  // to be removed and made afresh (it has other names)
    Deferred,  // to be opened by FinishWriting
  };
  Kind kind = Kind::None;
  bool outside = false;  // the name leads outside the root: nothing was opened or made
  OpenedFile file;       // Created or Existing
  std::string path;      // where the file is, as the half names it
  bool IsOpen() const { return kind == Kind::Created || kind == Kind::Existing; }
};
// The first half of opening a file for writing, created or emptied, for
// reading and writing; other programs may read it. Refuses what cannot be
// written (a read-only file, a folder, a file in use) and opens without
// emptying or replacing; gives 0 with outside set for a name that leads
// outside the root.
int32_t PrepareWriting(RootState& root, const std::string& name, PreparedFile& prepared);
// The second half: empties or replaces what PrepareWriting opened, and gives
// the file, empty.
int32_t FinishWriting(RootState& root, PreparedFile& prepared, OpenedFile& file);
// Closes what PrepareWriting opened, unwritten; a file it created is removed.
void AbandonWriting(RootState& root, PreparedFile& prepared);
// A file that did not exist under that name, for reading and writing, that
// no other user may open (POSIX mode 0600) until the caller gives it its
// attributes; AlreadyExists or FileExists when the name is taken.
int32_t CreateExclusive(RootState& root, const std::string& name, OpenedFile& file);
// Gives a file written under a temporary name beside a name (both beneath
// the root) that name, resolved and judged as PrepareWriting resolves and
// judges it, a link at the name aside, which is replaced where it leads
// beneath the root; AlreadyExists where the name is taken and replace is
// false; outside set, and nothing done, for a name that leads outside.
int32_t PutInPlace(RootState& root, const std::string& temporary, const std::string& name,
                   bool replace, bool& outside);
// The host's path of a name, as the file operations above use it.
std::string HostPath(RootState& root, const std::string& name);
// The host's path of the file PrepareWriting opened or made, from what it
// learnt on the way: no lookup.
std::string PreparedHostPath(RootState& root, const PreparedFile& prepared);
// Standard input (0) or output (1).
int32_t StandardFile(int which, Handle& handle);
// A transfer at a position (a disk file), or at the current one (position -1).
int32_t ReadAt(Handle handle, void* buffer, size_t count, int64_t position, size_t& done);
int32_t WriteAt(Handle handle, const void* buffer, size_t count, int64_t position, size_t& done);
// Sets the current position of a file that is not a disk file.
int32_t Seek(Handle handle, int64_t position);
int32_t SizeOf(Handle handle, int64_t& size);
// Copies inside the system, between positions of two disk files; NotSupported
// when the system cannot, and the caller copies through a buffer instead.
constexpr int32_t NotSupported = -1;
int32_t CopyRange(Handle from, int64_t fromPosition, Handle to, int64_t toPosition, size_t count,
                  size_t& done);
// Closes a handle: a failed close has still released it.
int32_t Close(Handle handle);
// Puts a file in place of another, which it replaces; host paths, the
// root's names kept up to date.
int32_t Rename(RootState& root, const std::string& from, const std::string& to);
int32_t Remove(const std::string& path);

// ---- Pipes (fault kind: Open) ----

// The name, opened for reading when it leads to a pipe or FIFO, judged on
// the opened file; AccessDenied for anything else. The stream is read at
// its current position (not positioned).
int32_t OpenPipe(RootState& root, const std::string& name, OpenedFile& file);
// A new file with no name, for reading and writing, in the system's folder
// for temporary files; gone when closed, however the run ends.
int32_t OpenSpool(OpenedFile& file);

// ---- Replacing a file (fault kinds: OpenInPlace, Open, Lock, Link, Sync, Rename) ----

// An existing file opened for writing (and reading too, when asked) without
// emptying it, its name followed as the kernel follows it: modes, ACLs,
// read-only mounts and protected links decide, as for writing in place. A
// read-only file, a folder or a device is refused as PrepareWriting refuses
// it; FileNotFound or PathNotFound when there is none. path is the host path
// of the file opened, taken from the handle: a link's target's.
int32_t OpenInPlace(RootState& root, const std::string& name, bool reading, OpenedFile& file,
                    std::string& path);
int32_t HandleIdentity(Handle handle, Identity& identity);
// The identity of what a host path names, its last part not followed.
int32_t IdentityAt(const std::string& path, Identity& identity);
// Whether a host path is a symbolic link that leads to nothing.
bool IsDanglingLink(const std::string& path);
// The identity and size of the file a name beneath the root leads to.
int32_t FileIdentity(RootState& root, const std::string& name, Identity& identity, int64_t& size);
// A new file with no name yet in a folder (a host path, "" for the current
// one); NotSupported where the system cannot make one, and the caller makes
// a named one instead.
int32_t CreateUnnamed(const std::string& folder, OpenedFile& file);
// Gives a file made by CreateUnnamed a name; AlreadyExists when it is taken.
int32_t LinkUnnamed(RootState& root, Handle handle, const std::string& path);
// What a new file keeps of the one it replaces: its permissions (POSIX mode
// bits, or Win32 attribute bits), and its owner and group (POSIX).
struct KeptAttributes {
  uint32_t permissions = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
};
int32_t AttributesOf(Handle handle, KeptAttributes& attributes);
// Gives a file those permissions and, where the process may, that owner and group.
int32_t GiveAttributes(Handle handle, const KeptAttributes& attributes);
// Gives a file made by CreateExclusive the permissions any new file of the
// process gets (POSIX: 0666 less the umask).
int32_t GiveUsualPermissions(Handle handle);
// Bytes no other program can foresee, for the names of temporaries.
void RandomBytes(uint8_t* bytes, size_t count);
// Locks a file against the other runs that lock it, for as long as the
// handle is open; LockHeld while another run holds it, when not waiting,
// and on Win32 also when waiting: there a file held open cannot be replaced,
// so a waiting run must let go of the file and try again after a pause.
constexpr int32_t LockHeld = 33;
int32_t Lock(Handle handle, bool wait);
// Sleeps for this long.
void Pause(int milliseconds);
// Writes a file's data through to the disk.
int32_t Sync(Handle handle);
// Writes a folder's names through to the disk (after a rename into it); the
// caller cannot undo the rename, so only a hint of what failed.
int32_t SyncFolder(const std::string& folder);
// Puts a file in place of another that this run holds open (held), written
// through to the disk; held is closed by then: before the rename where the
// system refuses to replace an open file, after it otherwise. Host paths.
int32_t Replace(RootState& root, const std::string& from, const std::string& to, Handle held);
// Gives a file a name that must not exist yet; AlreadyExists when it does.
int32_t RenameNew(RootState& root, const std::string& from, const std::string& to);
// Swaps what two names lead to, in one step; FileNotFound when either name
// leads nowhere, NotSupported where the file system cannot.
int32_t Exchange(RootState& root, const std::string& first, const std::string& second);

// ---- Folders (fault kinds: List, MakeFolder) ----

// One entry of a folder listing: attribute bits as attributes.h names them.
struct FolderEntry {
  std::string name;
  uint32_t attributes = 0;
  uint64_t size = 0;
  uint32_t time = 0;
  Identity identity;  // a file's, where the listing tells it; all 0 where not
};

struct FolderListing {
  std::vector<FolderEntry> entries;  // in the system's order
  Identity folder;                   // the folder listed
};

// The entries that match a pattern's last part, in the folder its other
// parts name. A folder entry whose identity is among those given (listings
// in progress) leads back into the tree.
int32_t ListFolder(RootState& root, const std::string& pattern,
                   const std::vector<Identity>& listingsOpen, FolderListing& listing);
// 0 when the folder was made; the system's code otherwise (AlreadyExists, ...).
int32_t MakeFolder(RootState& root, const std::string& name);
// Whether a name (no wildcard) is an existing file: 0 for a file, AccessDenied
// for a folder, or the code of what was not found.
int32_t FileKind(RootState& root, const std::string& name);
int32_t FolderIdentity(RootState& root, const std::string& name, Identity& identity);
// Whether a file of that name, and the folders on its way, would be made
// below the root: false for a ".." part or a link that leads elsewhere.
bool IsBelowRoot(RootState& root, const std::string& name);

// ---- The host's words for an error (no fault kind) ----

// The host's own error behind a code that a primitive returned: on POSIX the
// errno that the code was last made from (or the usual one for the code), on
// Win32 the code itself; 0 for a code of the run-time's own (100 to 105).
int HostErrorFor(int32_t code);
// The host's text for one of its errors (strerror, FormatMessage), with no line end.
std::string HostErrorText(int hostError);

// ---- Process and console (fault kind: Console) ----

// Prepares the process and gives the arguments of the run, the program's own
// name first. A standard handle closed at the start is taken by a null device
// that still fails as a closed one; a process where that cannot be done ends
// with exit code 2 before it runs. Where closedPipeInterrupts, a closed pipe
// on standard output interrupts the run as SIGINT does (POSIX: SIGPIPE,
// unless the process started with it ignored); otherwise the write fails.
std::vector<std::string> StartProcess(int argc, char** argv, bool closedPipeInterrupts);
// Takes standard output: 0, or the error code; immediate is set for a character device.
int32_t ConsoleOpen(bool& immediate);
// Writes all bytes to standard output: 0, or the error code.
int32_t ConsoleWrite(const char* data, size_t size);
// The running program's file path, as the system gives it.
std::string ModulePath();
// Interruptions held back while a file that a run must remove is being made.
void HoldInterruptions();
void ReleaseInterruptions();
// The file an interruption removes before the process ends; empty for none.
void SetRemovedOnInterruption(const std::string& path);
// The lines an interruption writes out before the process ends: the first
// *fill bytes of the buffer, read by the signal handler alone.
void SetWrittenOnInterruption(const char* buffer, const volatile sig_atomic_t* fill);

// ---- Text streams of programs that write their own (fault kind Console) ----

// The line end of the host's text: LF, or CR LF on Win32.
const char* NativeLineEnd();
// Writes all bytes to standard error: 0, or the error code.
int32_t ErrorWrite(const char* data, size_t size);
// Whether standard error, or standard output, is a terminal (a console on Win32).
bool ErrorIsTerminal();
bool OutputIsTerminal();
// A clock that only moves forwards, in milliseconds from an arbitrary start.
int64_t Milliseconds();
// Whether the user reads UTF-8: the locale's character set (nl_langinfo(CODESET))
// on POSIX; on Win32, whether standard output is a console, which takes UTF-16.
bool UserTextIsUtf8();
// Writes UTF-8 text to standard output or error as UTF-16 when it is a
// console that takes it (Win32): 0, or the error code. Elsewhere nothing is
// written and written is false: the bytes go out as they are.
int32_t ConsoleWriteText(bool toError, const char* utf8, size_t size, bool& written);

}  // namespace gobtools::platform
