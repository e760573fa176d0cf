// gob: lists, checks, extracts and changes GOB archives, with the command
// line of today's archivers. One run: the command line read, the archive's
// index read once, the command's work, diagnostics on standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive_index.h"
#include "gob_format.h"
#include "mount_tree.h"
#include "text.h"

namespace gobtools {

// Exit codes.
constexpr int ExitDone = 0;
constexpr int ExitProblems = 1;  // some entries failed, or problems were found
constexpr int ExitUnusable = 2;  // bad usage, or an archive that cannot be read

enum class Command { None, List, Test, Extract, Cat, Create, Add, Remove, Mount, Unmount };

struct GobOptions {
  Command command = Command::None;
  bool help = false;
  bool version = false;
  bool longList = false;    // list -l: the offset too
  bool json = false;        // list --json
  bool nullEnded = false;   // list --null: the stored names alone, each ended by a NUL
                            // byte; with -T: its names are so ended
  bool verbose = false;     // extract, add, remove -v: one line per file; list -v: as -l
  bool toStdout = false;    // extract -O: the entries' bytes to standard output, as cat
  int stripComponents = 0;  // extract --strip-components: leading folders left out
  bool keep = false;        // extract -k: existing files stay
  bool keepOld = false;     // extract --keep-old-files: existing files stay, each an error
  bool quiet = false;       // test -q: nothing written for a sound archive
  bool foreground = false;  // mount -f: served by gob's own process until unmounted
  bool allowOther = false;  // mount -o allow_other: other users may look
  std::string folder;       // extract -C: extracted into it; add -C: paths taken beneath it
  std::vector<std::string> namesFrom;  // -T: files of names, "-" for standard input
  std::vector<std::string> excludes;   // create, add --exclude: patterns of paths left out
  std::string archive;
  std::vector<std::string> names;
};

// ---- run.cpp: the run and diagnostics; options.cpp: the command line ----

// The whole run; returns the exit code.
int RunGob();
// Reads the arguments into options; false after a usage diagnostic.
bool ReadCommandLine(const std::vector<std::string>& words, GobOptions& options);
// "gob: <archive>: <what>" on standard error, or "gob: <what>" before an archive is named.
void Diagnose(std::string_view what);
// The run's exit code becomes at least this.
void NoteExit(int code);
// Ends the run now with the code given or noted, whichever is worse.
[[noreturn]] void EndRun(int code);
// Ends the run after the failure being handled, in a catch block: a failure
// of the layer or of memory is diagnosed and ends it with the code given; a
// reader that has gone ends it without a word and with exit code 1, as an
// interruption does. Anything else goes on up.
[[noreturn]] void EndAfterFailure(int code);
// Runs step; a failure it raises ends the run with the code given. Until an
// archive's index is read, a failure leaves it unusable (exit 2); after, the
// entries failed (exit 1).
template <typename Step>
auto WithFailureExit(int code, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    EndAfterFailure(code);
  }
}
// What a command does with an index that claims more entries than the file
// holds: reads those present, diagnosed, with exit 1 (list, test, extract,
// cat), or refuses the archive as unreadable (what changes or serves it).
enum class CutIndex { Refused, Read };
// The archive's index, read at once; an archive that cannot be read ends the run (exit 2).
// With streamed, a stream in bundra's layout is read as it comes (*streamed set).
TArchiveIndex ReadWholeIndex(TCheckedFile& archive, CutIndex cut = CutIndex::Refused,
                             bool* streamed = nullptr);
// The same, from an archive already open; a cut index is refused.
TArchiveIndex ReadOpenIndex(TCheckedFile& archive);
// The folder -C names, as a root of its own made in held, beside the run's
// root, which names the archive; the run's root itself where -C names none.
// A folder that does not exist ends the run (exit 2).
Root& FolderRoot(const std::string& folder, std::optional<Root>& held);

// ---- archive_name.cpp ----

// The archive a command that reads one is given: the name itself when it
// exists; otherwise, when its last part has no extension, the one file of
// that name with ".GOB", ignoring letter case. Several such files end the
// run (exit 2).
std::string FoundArchive(const std::string& given);

// ---- stream_archive.cpp: an archive that comes as a stream ----

// Whether the archive named is standard input, or for create standard output.
bool IsStandardStream(const std::string& archive);
// Opens the archive to be read: a file as it is; standard input ("-") or a
// pipe or FIFO named as the archive held in a file with no name first. When
// inOrder, a stream in bundra's layout is not held: its index is read and
// given, and the archive is the stream, read up to the first entry's data.
std::optional<TArchiveIndex> OpenArchiveToRead(TCheckedFile& archive, const std::string& name,
                                               bool inOrder = false);
// Copies an entry's data from a stream read in order, at position, passing
// over what lies before them; false when the stream ended first.
bool CopyFromStream(TCheckedFile& stream, int64_t& position, const TIndexEntry& entry,
                    TCheckedFile& to, uint8_t* buffer);
// Reads the rest of a stream, so that its writer ends as it would with a
// reader that takes it all.
void DrainStream(TCheckedFile& stream, uint8_t* buffer);

// ---- names_from.cpp: -T's files of names, --exclude's patterns ----

// Adds the names of -T's files to the names given; a file that cannot be
// read ends the run (exit 2).
void ReadListedNames(GobOptions& options);
// SelectEntries of the names given and listed; when -T listed none and none
// was given, none is selected.
std::vector<bool> SelectGiven(const std::vector<TIndexEntry>& entries, const GobOptions& options,
                              bool* allFound = nullptr);
// Whether a pattern of --exclude leaves the path out: it matches the whole
// path, or a final part of it, or of one of its folders.
bool IsExcluded(std::string_view path, const std::vector<std::string>& patterns);

// ---- names.cpp: names given against stored names ----

// Whether a given name or pattern (with * and ?) selects a stored name: the
// whole name, or one of its folders.
bool Selects(std::string_view given, std::string_view stored);
// Which entries the names select (all when no name is given). Each name that
// selects nothing is diagnosed, in the order given, makes the exit code 1 and
// clears *allFound.
std::vector<bool> SelectEntries(const std::vector<TIndexEntry>& entries,
                                const std::vector<std::string>& names, bool* allFound = nullptr);
// How many times the last SelectEntries compared a name given with a stored
// name or one of its folders (a hash lookup or a pattern match each).
int64_t NameComparisons();

// check.cpp: whether an entry's data lie inside a file of that size.
bool DataInside(const TIndexEntry& entry, int64_t fileSize);

// ---- the commands ----
void ListArchive(const GobOptions& options);     // list.cpp
void TestArchive(const GobOptions& options);     // check.cpp
void ExtractEntries(const GobOptions& options);  // extract.cpp
void CatEntries(const GobOptions& options);      // extract.cpp
void CreateArchive(const GobOptions& options);   // update.cpp
void AddFiles(const GobOptions& options);        // update.cpp
void RemoveEntries(const GobOptions& options);   // update.cpp
void MountArchive(const GobOptions& options);    // mount.cpp
void UnmountFolder(const GobOptions& options);   // mount.cpp

// ---- mount.cpp: what a mounted archive shows ----

// The tree of an archive's entries, as extraction would leave it on a file
// system that ignores letter case: names decoded as gob shows them, what
// extraction skips left out (empty names, names leading outside), a later
// entry's data under an earlier entry's spelling, folders merged, and a
// folder where a file has the same name.
MountTree MountTreeOf(const std::vector<TIndexEntry>& entries, int64_t fileSize);

// ---- scan.cpp: what gob add takes ----

struct NewFile {
  std::string path;  // beneath the current folder, "\" between folders: also its stored name
  int32_t size = 0;
  std::string shown;  // as given, or as a folder's walk found it: for diagnostics
};
// The folder named with the archive (none when it names none, or the
// current folder), beneath the archive's root.
std::optional<platform::Identity> ArchiveFolder(Root& root, const std::string& archive);
// The files the paths given name, beneath a root folder, folders scanned by
// bundra's rules; the archive itself (of that identity and size; none for a
// new one) and its folder left out, whatever name reaches them, and what
// the patterns exclude. What the
// format cannot hold ends the run (exit 1) before anything is written.
std::vector<NewFile> ScanInputs(Root& root, const std::vector<std::string>& paths,
                                const std::vector<std::string>& excludes,
                                const std::optional<platform::Identity>& archiveFolder,
                                const platform::Identity* archiveIdentity, int64_t archiveSize);
// Ends the run (exit 1) when an entry appended cannot stand beside another
// of the archive as it will be, by bundra's rule for a tree: names holds the
// kept entries' (a replaced one's under its stored name), then from
// appendedFrom on the appended ones', whose paths shownAppended gives. A
// clash among kept entries, which this run did not make, stays as it was.
void RefuseCaseClashes(const std::vector<std::string>& names, size_t appendedFrom,
                       const std::vector<std::string>& shownAppended);

}  // namespace gobtools
