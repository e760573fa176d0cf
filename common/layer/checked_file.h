// Checked files: every operation either does exactly what was asked or
// raises EInOutError. Names are relative to a root folder: the one given,
// or the run's own (RunRoot) where none is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"
#include "platform.h"
#include "root.h"

namespace gobtools {

struct TCheckedFile {
  std::string name;
  bool open = false;
  platform::Handle handle = -1;
  bool standard = false;
  Root* root = nullptr;   // the root that holds it open; none for a standard file
  int64_t position = -1;  // where the next transfer starts, for a disk file; -1 for others
  int64_t size = 0;       // a disk file's size when last asked
};

// Opens an existing file for reading; an empty name is standard input.
void OpenExisting(Root& root, TCheckedFile& file, std::string_view name,
                  const Site& site = Site::current());
void OpenExisting(TCheckedFile& file, std::string_view name, const Site& site = Site::current());
// Creates or empties a file and opens it for writing; an empty name is standard output.
void CreateFresh(Root& root, TCheckedFile& file, std::string_view name,
                 const Site& site = Site::current());
void CreateFresh(TCheckedFile& file, std::string_view name, const Site& site = Site::current());
// A file opened for writing in two steps: prepared before the line that
// announces it, emptied or replaced only after it.
struct TPreparedFile {
  std::string name;  // as used
  bool standard = false;
  Root* root = nullptr;           // where the name is resolved
  platform::PreparedFile onDisk;  // what the platform half opened, or is to make
  int32_t failure = 0;            // what CreateFresh would raise, raised by CreatePrepared
  // A path not found where a folder of it could not be made: the host's
  // error number of that making, the real cause.
  int folderError = 0;
};
// Opens as CreateFresh would, resolving the name once, but empties or
// replaces nothing; an empty name is standard output. Gives false when the
// name leads outside the root: nothing was opened or made.
bool PrepareFresh(Root& root, TPreparedFile& prepared, std::string_view name);
// Raises the failure of a prepared opening, if any, with its real cause.
void CheckPrepared(const TPreparedFile& prepared, const Site& site = Site::current());
// Finishes what PrepareFresh began, as CreateFresh: the file emptied or
// replaced and open, or the opening's failure raised.
void CreatePrepared(TCheckedFile& file, TPreparedFile& prepared,
                    const Site& site = Site::current());
// Gives up what PrepareFresh began: a file it made is removed.
void AbandonPrepared(TPreparedFile& prepared);
void ReadExact(TCheckedFile& file, void* buffer, int32_t count, const Site& site = Site::current());
// Reads up to count bytes from a disk file's position, before they are
// needed, without raising and without moving the position: gives the bytes
// read, or -1 when the read failed or the file is not a disk file.
int32_t ReadAhead(TCheckedFile& file, void* buffer, int32_t count,
                  const Site& site = Site::current());
// Takes count bytes at the position that a ReadAhead holds, with the outcome
// and failures of a ReadExact of them.
void TakeReadAhead(TCheckedFile& file, int32_t count, const Site& site = Site::current());
void WriteExact(TCheckedFile& file, const void* buffer, int32_t count,
                const Site& site = Site::current());
void SeekTo(TCheckedFile& file, int32_t position, const Site& site = Site::current());
// Moves count bytes from one file's position to the other's, with the outcome
// and failures of ReadExact into the buffer, which holds at least count bytes,
// then WriteExact from it. The system may copy without the buffer.
void CopyExact(TCheckedFile& from, TCheckedFile& to, uint8_t* buffer, int32_t count,
               const Site& site = Site::current());
// Moves blocks whole blocks of blockSize bytes, with the outcome and
// failures of as many CopyExact calls, in as few system calls as it can.
void CopyBlocks(TCheckedFile& from, TCheckedFile& to, uint8_t* buffer, int32_t blockSize,
                int32_t blocks, const Site& site = Site::current());
void CloseChecked(TCheckedFile& file, const Site& site = Site::current());

// ---- An archive written anew (temporary.cpp) ----

// How a run replaces an archive.
struct ReplaceOptions {
  // The earlier archive is read through the handle held (gob add and remove).
  bool reading = false;
  // The earlier archive is held locked against the other runs that lock it,
  // and must still have its name when the new one takes it; a new archive
  // never takes the place of one made meanwhile.
  bool locking = false;
  // Called once when another run holds the lock, before waiting for it.
  std::function<void()> waiting;
};

// An archive written anew. The earlier one, when there is one, is held open
// from before the first byte of the new one until the new one takes its
// place: a run that may not write it fails before anything is written, and
// the new one takes its permissions, its owner where it may, and its place,
// a link's target's. The new one has no name, or a temporary one beside the
// target, until it is complete and on the disk.
struct TReplacement {
  Root* root = nullptr;  // where the archive's name is resolved and its temporary noted
  ReplaceOptions options;
  TCheckedFile earlier;                                // open while there is an earlier archive
  platform::Identity identity;                         // the earlier archive's
  std::optional<platform::KeptAttributes> attributes;  // the earlier archive's, for the new one
  std::string target;         // host path of the file the new archive replaces or becomes
  std::string folder;         // host path of the target's folder, "" or ending in a separator
  TCheckedFile output;        // the new archive, open from CreateReplacement on
  bool unnamed = false;       // the new archive has no name before CommitReplacement
  std::string temporaryPath;  // the new archive's temporary name, once it has one
  // Why OpenEarlier refused, beside the error code it raised.
  enum class Refusal {
    None,
    DanglingLink,  // the name is a link to a missing file
    KeptChanging,  // other programs put a new file in its place at every round
  };
  Refusal refusal = Refusal::None;
};

// Opens the earlier archive of that name, if there is one, as the options
// ask; one that this run may not write fails as CreateFresh would, and so
// do a name that is a link to a missing file and an archive that other
// programs keep replacing (refusal says which). One that the run neither
// reads nor locks is let go once its attributes are known.
void OpenEarlier(Root& root, TReplacement& replacement, std::string_view name,
                 const ReplaceOptions& options, const Site& site = Site::current());
// Opens the new archive in the target's folder, with the earlier one's
// attributes.
void CreateReplacement(TReplacement& replacement, const Site& site = Site::current());
// OpenEarlier, then CreateReplacement: one site for every failure of both.
void BeginReplacement(Root& root, TReplacement& replacement, std::string_view name,
                      const ReplaceOptions& options, const Site& site = Site::current());

enum class CommitOutcome {
  Done,       // the new archive is in place
  Changed,    // locking: another program put a file in the earlier one's place
  NameTaken,  // locking: a new archive's name was taken meanwhile
};
// Writes the new archive through to the disk and puts it in place; unless
// Done, nothing was changed and the new archive is gone.
CommitOutcome CommitReplacement(TReplacement& replacement, const Site& site = Site::current());

// For the checked files' own parts (checked_file.cpp, temporary.cpp).
namespace opening {
// Closes the file if it is open and keeps the name as used, its first
// MaxPathLength characters, which it gives.
const std::string& Begin(TCheckedFile& file, std::string_view name);
// Records a file just opened beneath a root, to be released at the root's end.
void TakeOver(Root& root, TCheckedFile& file, const platform::OpenedFile& opened);
// The handle of an open file; FileNotOpen for a closed one.
platform::Handle HandleOf(const TCheckedFile& file, const Site& site);
// Takes a file out of its root's record before it is closed.
void Forget(TCheckedFile& file);
}  // namespace opening

}  // namespace gobtools
