#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "gob.h"
#include "mount_service.h"
#include "path_parts.h"
#include "system.h"

#ifndef GOB_VERSION
#define GOB_VERSION "0"
#endif

namespace gobtools {

namespace {

std::string archiveShown;  // the archive as diagnostics name it; empty before it is known
int exitCode = ExitDone;

constexpr std::string_view MainHelpHead =
    "Usage: gob <command> [options] ARCHIVE [NAME...]\n"
    "Lists, checks, extracts and changes GOB version 2 archives.\n"
    "\n"
    "Commands:\n"
    "  list, l       size and name per entry (-l adds the offset; --json, --null)\n"
    "  test, t       check the archive; each finding on standard error (-q)\n"
    "  extract, x    extract every entry, or those named (-C DIR, -v, -k)\n"
    "  cat           write entries' bytes to standard output\n"
    "  add           add files and folders; makes a missing archive (-C DIR, -v)\n"
    "  remove, rm    remove the entries named\n";
// Only where the host has FUSE.
constexpr std::string_view MainHelpMount =
    "  mount         show the archive as a read-only folder: gob mount ARCHIVE DIR\n"
    "  umount        unmount it: gob umount DIR\n";
constexpr std::string_view MainHelpTail =
    "\n"
    "Names and patterns (* and ?) match stored names ignoring letter case, with\n"
    "\\ or / between folders; a folder's name selects every entry below it.\n"
    "Each part of a name is shown as UTF-8 when its bytes are UTF-8, otherwise as\n"
    "Windows-1252, where the locale's character set is UTF-8 (the stored bytes\n"
    "elsewhere); each control character is shown as '?'.\n"
    "\n"
    "Options: -h, --help (also after a command), --version; -- ends the options.\n"
    "Long forms: --long (-l), --quiet (-q), --verbose (-v), --skip-old-files (-k),\n"
    "--directory DIR or --directory=DIR (-C DIR).\n"
    "Exit codes: 0 done; 1 some entries failed or problems were found;\n"
    "2 bad usage or an archive that cannot be read.\n";

constexpr std::string_view ListHelp =
    "Usage: gob list [-l] [--json | --null] ARCHIVE [NAME...]\n"
    "One line per entry, its size and name, then the count and the total size.\n"
    "Reads only the header and the index.\n"
    "  -l, --long  add each entry's offset\n"
    "  --json    a JSON array of objects: name (decoded, as UTF-8), size, offset,\n"
    "            raw (the stored bytes in hex: use it where the bytes matter)\n"
    "  --null    the stored names alone, each followed by a NUL byte, for scripts\n";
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
    "  -q, --quiet  no line for a sound archive\n";
constexpr std::string_view ExtractHelp =
    "Usage: gob extract [-C DIR] [-v] [-k] ARCHIVE [NAME...]\n"
    "Extracts every entry, or those the names select. Nothing is written outside\n"
    "the folder; an entry leading outside, or whose name names no file (empty,\n"
    "\".\", ending in \\), is skipped with a diagnostic. Each file is written whole\n"
    "under a temporary name, then given its own.\n"
    "  -C, --directory DIR  extract into DIR\n"
    "  -v, --verbose        name each file extracted, and each kept\n"
    "  -k, --skip-old-files keep existing files, silently unless -v\n";
constexpr std::string_view CatHelp =
    "Usage: gob cat ARCHIVE NAME...\n"
    "Writes the bytes of the entries the names select to standard output.\n";
constexpr std::string_view AddHelp =
    "Usage: gob add [-C DIR] [-v] ARCHIVE PATH...\n"
    "Adds files, and folders with everything below them, beneath the current\n"
    "folder; makes the archive when it is missing. An entry of the same name,\n"
    "ignoring case, is replaced in its place; new ones are appended. With\n"
    "nothing to add, an archive that exists is left untouched: exit code 1.\n"
    "  -C, --directory DIR  take the paths beneath DIR, stored relative to it\n"
    "                       (the archive is still named from the current folder)\n"
    "  -v, --verbose        name each file added, as stored\n";
constexpr std::string_view MountHelp =
    "Usage: gob mount [-f] [-o allow_other] ARCHIVE DIR\n"
    "Shows the archive as a read-only folder on the empty folder DIR, through\n"
    "FUSE, until gob umount DIR (or fusermount3 -u DIR). Names are decoded as gob\n"
    "shows them and looked up ignoring letter case; entries that extraction skips\n"
    "are not shown; of names equal ignoring case the later entry's data show\n"
    "under the earlier one's name; of a file and a folder of one name, the\n"
    "earlier entry shows, as extraction leaves it.\n"
    "Exit code 2 when nothing was mounted.\n"
    "  -f, --foreground  serve the mount from this process until it is unmounted\n"
    "  -o allow_other    other users may look too, as the modes allow\n";
constexpr std::string_view UnmountHelp =
    "Usage: gob umount DIR\n"
    "Unmounts the archive that gob mount shows on DIR.\n";
constexpr std::string_view RemoveHelp =
    "Usage: gob remove [-v] ARCHIVE NAME...\n"
    "Removes the entries the names select.\n"
    "  -v, --verbose  name each entry removed\n";

// The last lines of every command's help.
constexpr std::string_view EndOfOptionsHelp =
    "  --  ends the options: a word after it is never taken for one, even one\n"
    "      that starts with -\n";

// What names a command takes after the archive.
enum class Names { None, Optional, Required, One };

// Everything gob knows of a command, in one row.
struct CommandRow {
  Command command;
  bool offered;  // false where the host lacks what it needs
  std::string_view name;
  std::string_view alias;
  std::string_view letters;                  // its short options, each also by its long name
  std::array<std::string_view, 2> longOnly;  // the options it takes by a long name alone
  Names names;
  std::string_view named;  // what its names name
  std::string_view first;  // what its first word names
  std::string_view help;
  void (*run)(const GobOptions& options);
};
constexpr std::array<CommandRow, 8> Commands = {{
    {Command::List,
     true,
     "list",
     "l",
     "l",
     {"--json", "--null"},
     Names::Optional,
     "entry",
     "archive",
     ListHelp,
     ListArchive},
    {Command::Test, true, "test", "t", "q", {}, Names::None, "", "archive", TestHelp, TestArchive},
    {Command::Extract,
     true,
     "extract",
     "x",
     "vkC",
     {},
     Names::Optional,
     "entry",
     "archive",
     ExtractHelp,
     ExtractEntries},
    {Command::Cat,
     true,
     "cat",
     "",
     "",
     {},
     Names::Required,
     "entry",
     "archive",
     CatHelp,
     CatEntries},
    {Command::Add,
     true,
     "add",
     "",
     "vC",
     {},
     Names::Required,
     "file or folder",
     "archive",
     AddHelp,
     AddFiles},
    {Command::Remove,
     true,
     "remove",
     "rm",
     "v",
     {},
     Names::Required,
     "entry",
     "archive",
     RemoveHelp,
     RemoveEntries},
    {Command::Mount,
     HostHasMounts,
     "mount",
     "",
     "fo",
     {},
     Names::One,
     "folder",
     "archive",
     MountHelp,
     MountArchive},
    {Command::Unmount,
     HostHasMounts,
     "umount",
     "",
     "",
     {},
     Names::None,
     "",
     "folder",
     UnmountHelp,
     UnmountFolder},
}};

// The command's row; none for Command::None.
const CommandRow* RowOf(Command command) {
  for (const CommandRow& row : Commands) {
    if (row.command == command) return &row;
  }
  return nullptr;
}

// Help text with the host's line ends.
void WriteHelp(std::string_view text) {
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string_view::npos;
       start = end + 1, end = text.find('\n', start)) {
    WriteLine(text.substr(start, end - start));
  }
}

// A usage diagnostic, the hint to the help, and exit code 2.
bool Misuse(const GobOptions& options, std::string_view what) {
  Diagnose(what);
  const CommandRow* row = RowOf(options.command);
  const std::string_view command = row == nullptr ? "" : row->name;
  Diagnose(std::string("try 'gob ") + std::string(command) + (command.empty() ? "" : " ") +
           "--help'");
  NoteExit(ExitUnusable);
  return false;
}

bool Allows(const CommandRow& row, char option) {
  return row.letters.find(option) != std::string_view::npos;
}

// The long form of each short option, as tar names them where tar has one.
struct LongOption {
  std::string_view name;
  char letter;
};
constexpr std::array<LongOption, 6> LongOptions = {{
    {"--foreground", 'f'},
    {"--long", 'l'},
    {"--quiet", 'q'},
    {"--verbose", 'v'},
    {"--skip-old-files", 'k'},
    {"--directory", 'C'},
}};

// A word mistyped for another: at most this many letters inserted, removed,
// changed or swapped with a neighbour.
constexpr size_t MaxTypingSlips = 2;

// Letters inserted, removed, changed, or swapped with a neighbour, to turn one word into the other.
size_t TypingDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// "; did you mean 'X'?" for the nearest of the words meant, or nothing when
// none is near.
std::string Suggestion(std::string_view typed, const std::vector<std::string_view>& meant) {
  std::string_view best;
  size_t bestDistance = MaxTypingSlips + 1;
  for (const std::string_view word : meant) {
    const size_t distance = TypingDistance(typed, word);
    if (distance < bestDistance) {
      best = word;
      bestDistance = distance;
    }
  }
  if (best.empty()) return "";
  return "; did you mean '" + std::string(best) + "'?";
}

// The long options a command takes.
std::vector<std::string_view> LongOptionsOf(const CommandRow& row) {
  std::vector<std::string_view> names = {"--help"};
  for (const std::string_view name : row.longOnly) {
    if (!name.empty()) names.push_back(name);
  }
  for (const LongOption& option : LongOptions) {
    if (Allows(row, option.letter)) names.push_back(option.name);
  }
  return names;
}

// Takes the folder of -C or --directory: given with the option, or the next word.
bool TakeFolder(std::optional<std::string> given, const std::vector<std::string>& words,
                size_t& next, std::string_view spelled, GobOptions& options) {
  if (given) {
    options.folder = *given;
  } else if (next < words.size()) {
    options.folder = words[next++];
  } else {
    options.folder.clear();
  }
  if (options.folder.empty()) {
    return Misuse(options, "option " + std::string(spelled) + " needs a folder");
  }
  return true;
}

void SetFlag(char option, GobOptions& options) {
  if (option == 'l') options.longList = true;
  if (option == 'q') options.quiet = true;
  if (option == 'v') options.verbose = true;
  if (option == 'k') options.keep = true;
  if (option == 'f') options.foreground = true;
}

// Takes the mount options of -o: given with it, or the next word. FUSE's
// others are gob's own choice (read-only, the kernel's cache).
bool TakeMountOptions(std::optional<std::string> given, const std::vector<std::string>& words,
                      size_t& next, GobOptions& options) {
  if (!given && next < words.size()) given = words[next++];
  if (!given || given->empty()) return Misuse(options, "option -o needs allow_other");
  for (const std::string& option : PathParts(*given, ",")) {
    if (option != "allow_other") {
      return Misuse(options, "unknown mount option " + Shown(option) + " (only allow_other)");
    }
    options.allowOther = true;
  }
  return true;
}

void SetLongOnly(std::string_view name, GobOptions& options) {
  if (name == "--json") options.json = true;
  if (name == "--null") options.nullEnded = true;
}

// One word of short options (-lv, -C DIR, -CDIR); next is the word after it.
bool ReadShortOptions(const CommandRow& row, const std::string& word,
                      const std::vector<std::string>& words, size_t& next, GobOptions& options) {
  for (size_t i = 1; i < word.size(); ++i) {
    const char option = word[i];
    if (option == 'h') {
      options.help = true;
      continue;
    }
    if (!Allows(row, option)) {
      return Misuse(options, "unknown option -" + Shown(std::string(1, option)));
    }
    if (option == 'C' || option == 'o') {
      std::optional<std::string> attached;
      if (i + 1 < word.size()) attached = word.substr(i + 1);
      if (option == 'o') return TakeMountOptions(attached, words, next, options);
      return TakeFolder(attached, words, next, "-C", options);
    }
    SetFlag(option, options);
  }
  return true;
}

// One long option (--verbose, --directory DIR, --directory=DIR).
bool ReadLongOption(const CommandRow& row, const std::string& word,
                    const std::vector<std::string>& words, size_t& next, GobOptions& options) {
  const size_t equals = word.find('=');
  const std::string name = word.substr(0, equals);
  std::optional<std::string> value;
  if (equals != std::string::npos) value = word.substr(equals + 1);
  bool known = true;
  if (name == "--help") {
    options.help = true;
  } else if (std::find(row.longOnly.begin(), row.longOnly.end(), name) != row.longOnly.end()) {
    SetLongOnly(name, options);
  } else {
    const auto found = std::find_if(LongOptions.begin(), LongOptions.end(),
                                    [&name](const LongOption& o) { return o.name == name; });
    known = found != LongOptions.end() && Allows(row, found->letter);
    if (known && found->letter == 'C') return TakeFolder(value, words, next, name, options);
    if (known) SetFlag(found->letter, options);
  }
  if (!known) {
    return Misuse(options, "unknown option " + Shown(word) + Suggestion(name, LongOptionsOf(row)));
  }
  if (value) return Misuse(options, "option " + name + " takes no value");
  return true;
}

// The row of the command named; none after a usage diagnostic.
const CommandRow* FindCommand(const std::string& word, GobOptions& options) {
  for (const CommandRow& row : Commands) {
    if (!row.offered) continue;
    if (word == row.name || (!row.alias.empty() && word == row.alias)) {
      options.command = row.command;
      return &row;
    }
  }
  std::vector<std::string_view> commands;
  for (const CommandRow& row : Commands) {
    if (row.offered) commands.push_back(row.name);
  }
  Misuse(options, "unknown command '" + Shown(word) + "'" + Suggestion(word, commands));
  return nullptr;
}

// What each command needs besides the archive.
bool CheckCounts(const CommandRow& row, GobOptions& options) {
  const std::string first(row.first);
  if (options.archive.empty()) return Misuse(options, "no " + first + " named");
  if (options.archive.size() > MaxPathLength) {
    return Misuse(options, first + " name longer than 259 characters");
  }
  if ((row.names == Names::Required || row.names == Names::One) && options.names.empty()) {
    return Misuse(options, "no " + std::string(row.named) + " named");
  }
  if (row.names == Names::One && options.names.size() > 1) {
    return Misuse(options, std::string(row.name) + " takes one " + std::string(row.named));
  }
  if (row.names == Names::None && !options.names.empty()) {
    return Misuse(options, std::string(row.name) + " takes no names");
  }
  if (options.nullEnded && (options.json || options.longList)) {
    return Misuse(options, "--null writes the names alone: not with -l or --json");
  }
  return true;
}

void Dispatch() {
  GobOptions options;
  if (!ReadCommandLine(Arguments(), options)) EndRun(ExitUnusable);
  if (options.version) return WriteLine(std::string("gob ") + GOB_VERSION);
  const CommandRow* row = RowOf(options.command);
  if (options.help && row == nullptr) {
    WriteHelp(MainHelpHead);
    if (HostHasMounts) WriteHelp(MainHelpMount);
    return WriteHelp(MainHelpTail);
  }
  if (options.help) {
    WriteHelp(row->help);
    return WriteHelp(EndOfOptionsHelp);
  }
  archiveShown = options.archive;
  // A command reads its archive's index first, and a failure there ends the
  // run with exit 2; one after it leaves entries failed (gob add making a
  // new archive, which has no index, keeps exit 2).
  WithFailureExit(ExitProblems, [row, &options] { row->run(options); });
}

// Every failure of gob becomes a diagnostic and an exit code, never the
// failure report of bundra and spillet; before a command runs, exit 2.
void GobJob() {
  WithFailureExit(ExitUnusable, Dispatch);
  ExitWith(exitCode);
}

std::string Entries(int64_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// The archive's index; an archive that is not one ends the run.
TArchiveIndex IndexOf(TCheckedFile& archive, CutIndex cut) {
  TArchiveIndex index;
  switch (ReadIndex(archive, index)) {
    case IndexVerdict::Sound:
      return index;
    case IndexVerdict::Cut:
      Diagnose("the index holds " + Entries(index.header.entryCount) +
               ", but the file ends after " + std::to_string(index.entries.size()));
      if (cut == CutIndex::Read) {
        NoteExit(ExitProblems);
        return index;
      }
      break;
    case IndexVerdict::TooShort:
      Diagnose("not a GOB archive: shorter than its 16-byte header");
      break;
    case IndexVerdict::WrongMagic:
      Diagnose("not a GOB archive: it does not start with \"GOB \"");
      break;
    case IndexVerdict::WrongVersion:
      Diagnose("version " + std::to_string(index.header.version) + ", not 20");
      break;
    case IndexVerdict::BadCount:
      Diagnose("entry count " + std::to_string(index.header.entryCount) + " is outside 0 to 8192");
      break;
    case IndexVerdict::IndexOutside:
      Diagnose("the index lies outside the file (at offset " +
               std::to_string(index.header.indexOffset) + ", in a file of " +
               std::to_string(index.fileSize) + " bytes)");
      break;
  }
  EndRun(ExitUnusable);
}

}  // namespace

bool ReadCommandLine(const std::vector<std::string>& words, GobOptions& options) {
  options = GobOptions{};
  if (words.empty()) {
    WriteError(std::string("Usage: gob <command> [options] ARCHIVE [NAME...]") +
               std::string(LineEnd()));
    return Misuse(options, "no command given");
  }
  size_t next = 1;
  const std::string& first = words[0];
  if (first == "--help" || first == "-h") {
    options.help = true;
    return true;
  }
  if (first == "--version") {
    options.version = true;
    return true;
  }
  if (first.starts_with("-")) {
    return Misuse(options,
                  "unknown option " + Shown(first) + Suggestion(first, {"--help", "--version"}));
  }
  const CommandRow* row = FindCommand(first, options);
  if (row == nullptr) return false;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  while (next < words.size()) {
    const std::string& word = words[next++];
    if (optionsEnded || word == "-" || !word.starts_with("-")) {
      positional.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word.starts_with("--")) {
      if (!ReadLongOption(*row, word, words, next, options)) return false;
    } else if (!ReadShortOptions(*row, word, words, next, options)) {
      return false;
    }
  }
  if (options.help) return true;
  if (!positional.empty()) {
    options.archive = positional.front();
    options.names.assign(positional.begin() + 1, positional.end());
  }
  return CheckCounts(*row, options);
}

void Diagnose(std::string_view what) {
  std::string line = "gob: ";
  if (!archiveShown.empty()) line += Shown(archiveShown) + ": ";
  line += what;
  line += LineEnd();
  WriteError(line);  // standard error that cannot be written leaves nothing to tell
}

void NoteExit(int code) {
  exitCode = std::max(exitCode, code);
}

void EndRun(int code) {
  NoteExit(code);
  ExitWith(exitCode);
}

void EndAfterFailure(int code) {
  try {
    throw;
  } catch (const EInOutError& failure) {
    // A reader that has gone (`gob cat A.GOB X | head -c 10`) ends the run
    // as an interruption does, without a word.
    if (!ReaderHasGone(failure.Code())) Diagnose(HostMessage(failure));
    EndRun(ReaderHasGone(failure.Code()) ? ExitProblems : code);
  } catch (const EOutOfMemory&) {
    Diagnose("Out of memory");
    EndRun(code);
  } catch (const std::bad_alloc&) {
    Diagnose("Out of memory");
    EndRun(code);
  }
}

TArchiveIndex ReadWholeIndex(TCheckedFile& archive, CutIndex cut) {
  return WithFailureExit(ExitUnusable, [&archive, cut] {
    if (IsExistingFolder(archiveShown)) {
      Diagnose("a folder, not an archive");
      EndRun(ExitUnusable);
    }
    OpenExisting(archive, archiveShown);
    return IndexOf(archive, cut);
  });
}

TArchiveIndex ReadOpenIndex(TCheckedFile& archive) {
  return WithFailureExit(ExitUnusable, [&archive] { return IndexOf(archive, CutIndex::Refused); });
}

int RunGob() {
  ResetOut();
  const bool utf8 = UserTextIsUtf8();
  ShowNamesDecoded(utf8);
  WriteUtf8Text(utf8);
  SetRootFolder("");
  archiveShown.clear();
  exitCode = ExitDone;
  int code = RunGuarded(GobJob);
  if (const int32_t written = PassOnOut(); written != 0) {
    archiveShown.clear();
    if (!ReaderHasGone(written)) Diagnose("standard output: " + HostMessageFor(written));
    code = std::max(code, ExitProblems);
  }
  SetRootFolder("");
  return code;
}

}  // namespace gobtools
