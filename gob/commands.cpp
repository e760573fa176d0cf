// gob's command table: one row per command, and the checks of what a
// command needs besides its options.
#include "command_tables.h"
#include "mount_service.h"
#include "system.h"

namespace gobtools {

namespace {

// Each of these texts is the help field of one row in Commands below.
constexpr std::string_view ListHelp =
    "Usage: gob list [-l | -v] [--json | --null] ARCHIVE [NAME...]\n"
    "One line per entry, its size and name, then the count and the total size.\n"
    "Reads only the header and the index.\n";
// The split between exit codes 1 and 2 described here follows check.cpp: data outside the file,
// unwritable names, names equal ignoring case and files named like folders are counted as
// problems, while overlaps, names decoding alike and Windows-only names are notes, so moving a
// finding between the two needs this text changed as well.
constexpr std::string_view TestHelp =
    "Usage: gob test [-q] ARCHIVE\n"
    "Checks the archive; each finding is one line on standard error. A sound\n"
    "archive gets one line on standard output: \"ARCHIVE: N entries, no problems\n"
    "found\", with \", K notes\" when something was noted.\n"
    "Exit code 2: the archive cannot be read; 1: problems (data outside the file,\n"
    "an index that claims more entries than the file holds, names that extraction\n"
    "does not write as files: empty, leading outside, \".\", ending in \\; names\n"
    "equal ignoring case, a file named as another entry's folder); 0: sound,\n"
    "perhaps with notes (overlapping data, names that decode to one text, names\n"
    "that only Windows cannot hold).\n"
    "The format holds no checksums: the index and where the data lie are\n"
    "checked, not the data's bytes.\n";
// The skipped names listed here are the verdicts of JudgeStoredName that ExtractEntry diagnoses
// instead of writing.
constexpr std::string_view ExtractHelp =
    "Usage: gob extract [-C DIR] [-v] [-k] [-O] [--strip-components N] [-T FILE]\n"
    "       ARCHIVE [NAME...]\n"
    "Extracts every entry, or those the names select. Nothing is written outside\n"
    "the folder; an entry leading outside, or whose name names no file (empty,\n"
    "\".\", ending in \\), is skipped with a diagnostic. Each file is written whole\n"
    "under a temporary name, then given its own. With -O nothing is written to\n"
    "the disk: the bytes go to standard output, as gob cat writes them.\n";
constexpr std::string_view CatHelp =
    "Usage: gob cat ARCHIVE NAME...\n"
    "Writes the bytes of the entries the names select to standard output.\n";
constexpr std::string_view CreateHelp =
    "Usage: gob create [-C DIR] [-v] [--exclude PATTERN] [-T FILE] ARCHIVE [PATH...]\n"
    "Makes the archive anew from files, and folders with everything below them,\n"
    "beneath the current folder (.: all of it, when no path is given), by\n"
    "bundra's rules: for . the very archive bundra writes. An archive of that\n"
    "name is replaced once the new one is complete, keeping its permissions.\n";
constexpr std::string_view AddHelp =
    "Usage: gob add [-C DIR] [-v] [--exclude PATTERN] [-T FILE] ARCHIVE PATH...\n"
    "Adds files, and folders with everything below them, beneath the current\n"
    "folder; makes the archive when it is missing. An entry of the same name,\n"
    "ignoring case, is replaced in its place; new ones are appended. With\n"
    "nothing to add, an archive that exists is left untouched: exit code 1.\n";
constexpr std::string_view MountHelp =
    "Usage: gob mount [-f] [-o allow_other] ARCHIVE DIR\n"
    "Shows the archive as a read-only folder on the empty folder DIR, through\n"
    "FUSE, until gob umount DIR (or fusermount3 -u DIR). Names are decoded as gob\n"
    "shows them and looked up ignoring letter case; entries that extraction skips\n"
    "are not shown; of names equal ignoring case the later entry's data show\n"
    "under the earlier one's name; of a file and a folder of one name, the\n"
    "earlier entry shows, as extraction leaves it.\n"
    "Exit code 2 when nothing was mounted.\n";
constexpr std::string_view UnmountHelp =
    "Usage: gob umount DIR\n"
    "Unmounts the archive that gob mount shows on DIR.\n";
constexpr std::string_view RemoveHelp =
    "Usage: gob remove [-v] [-T FILE] ARCHIVE NAME...\n"
    "Removes the entries the names select.\n";

// Words that tar and zip users type for one of gob's commands, which no
// mistyping measure would lead to.
struct TarWord {
  // The word as typed on the command line, compared exactly, letter case included.
  std::string_view word;
  // Put verbatim into the "did you mean" hint, not looked up among the rows.
  std::string_view command;
};
// Looked up before the spelling-distance suggestion, so that "d" is answered with "remove" and not
// with whatever command is nearest in spelling.
constexpr std::array<TarWord, 6> TarWords = {{
    {"delete", "remove"},
    {"del", "remove"},
    {"d", "remove"},
    {"append", "add"},
    {"r", "add"},
    {"u", "add"},
}};

}  // namespace

// FindCommand scans these rows in this order and takes the first whose name or alias matches.
// Mount and umount are offered only where HostHasMounts holds, so elsewhere they are neither found
// nor suggested. For umount the first word names a folder, which is still kept in options.archive,
// so CheckCounts then says "no folder given".
const std::array<CommandRow, CommandCount> Commands = {{
    {Command::List, true, "list", "l", Names::Optional, "entry", "archive", ListHelp, ListArchive},
    {Command::Test, true, "test", "t", Names::None, "", "archive", TestHelp, TestArchive},
    {Command::Extract, true, "extract", "x", Names::Optional, "entry", "archive", ExtractHelp,
     ExtractEntries},
    {Command::Cat, true, "cat", "", Names::Required, "entry", "archive", CatHelp, CatEntries},
    {Command::Create, true, "create", "c", Names::Optional, "file or folder", "archive", CreateHelp,
     CreateArchive},
    {Command::Add, true, "add", "", Names::Required, "file or folder", "archive", AddHelp,
     AddFiles},
    {Command::Remove, true, "remove", "rm", Names::Required, "entry", "archive", RemoveHelp,
     RemoveEntries},
    {Command::Mount, HostHasMounts, "mount", "", Names::One, "folder", "archive", MountHelp,
     MountArchive},
    {Command::Unmount, HostHasMounts, "umount", "", Names::None, "", "folder", UnmountHelp,
     UnmountFolder},
}};

// Linear scan; Command::None has no row, so it yields nullptr.
const CommandRow* RowOf(Command command) {
  for (const CommandRow& row : Commands) {
    if (row.command == command) return &row;
  }
  return nullptr;
}

// The hint names the command only once options.command is set: before that it reads "try 'gob
// --help'", after it, for example, "try 'gob list --help'". NoteExit raises the exit code to 2
// without ending the run, and the constant false lets callers write "return Misuse(...)".
bool Misuse(const GobOptions& options, std::string_view what) {
  Diagnose(what);
  const CommandRow* row = RowOf(options.command);
  const std::string_view command = row == nullptr ? "" : row->name;
  Diagnose(std::string("try 'gob ") + std::string(command) + (command.empty() ? "" : " ") +
           "--help'");
  NoteExit(ExitUnusable);
  return false;
}

// options.command is set only on a match, so a failed lookup gives the general help hint. The
// empty-alias test keeps an empty word from matching the rows that have no alias, such as cat.
const CommandRow* FindCommand(const std::string& word, GobOptions& options) {
  for (const CommandRow& row : Commands) {
    if (!row.offered) continue;
    if (word == row.name || (!row.alias.empty() && word == row.alias)) {
      options.command = row.command;
      return &row;
    }
  }
  for (const TarWord& tar : TarWords) {
    if (word == tar.word) {
      Misuse(options, "unknown command '" + Shown(word) + "'; did you mean '" +
                          std::string(tar.command) + "'?");
      return nullptr;
    }
  }
  // Only the names of offered commands are candidates for the suggestion, not their aliases.
  std::vector<std::string_view> commands;
  for (const CommandRow& row : Commands) {
    if (row.offered) commands.push_back(row.name);
  }
  Misuse(options, "unknown command '" + Shown(word) + "'" + Suggestion(word, commands));
  return nullptr;
}

// Checks run in a fixed order and the first failure is the only one reported. Names listed by -T
// count as given even though they are not yet read, so "gob cat A.GOB -T list" passes the Required
// check.
bool CheckCounts(const CommandRow& row, GobOptions& options) {
  const std::string first(row.first);
  if (options.archive.empty()) return Misuse(options, "no " + first + " given");
  if (options.archive.size() > MaxPathLength) {
    return Misuse(options, first + " name longer than 259 characters");
  }
  const bool listed = !options.namesFrom.empty();
  // For list, --null alone means NUL-ended output; every other command accepts it only as the
  // ending of -T's names.
  if (options.nullEnded && row.command != Command::List && !listed) {
    return Misuse(options, "--null tells how -T's names end: not without -T");
  }
  if ((row.names == Names::Required || row.names == Names::One) && options.names.empty() &&
      !listed) {
    return Misuse(options, "no " + std::string(row.named) + " given");
  }
  // For example, "gob mount a.gob d1 d2" fails here with "mount takes one folder".
  if (row.names == Names::One && options.names.size() > 1) {
    return Misuse(options, std::string(row.name) + " takes one " + std::string(row.named));
  }
  if (row.names == Names::None && !options.names.empty()) {
    return Misuse(options, std::string(row.name) + " takes no names");
  }
  // Tested after the counts, so a missing name is reported before this clash of output forms.
  if (options.nullEnded && (options.json || options.longList)) {
    return Misuse(options, "--null writes the names alone: not with -l or --json");
  }
  return true;
}

}  // namespace gobtools
