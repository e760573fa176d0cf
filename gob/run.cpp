#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "gob.h"
#include "system.h"

#ifndef GOB_VERSION
#define GOB_VERSION "0"
#endif

namespace bundra {

namespace {

std::string archiveShown;  // the archive as diagnostics name it; empty before it is known
int exitCode = ExitDone;
// The exit code of a failed operation: the archive cannot be read until its
// index has been; after that, the entries failed.
int failureExit = ExitUnusable;

struct CommandName {
  std::string_view name;
  std::string_view alias;
  Command command;
};
constexpr std::array<CommandName, 6> CommandNames = {{
    {"list", "l", Command::List},
    {"test", "t", Command::Test},
    {"extract", "x", Command::Extract},
    {"cat", "", Command::Cat},
    {"add", "", Command::Add},
    {"remove", "rm", Command::Remove},
}};

constexpr std::string_view MainHelp =
    "Usage: gob <command> [options] ARCHIVE [NAME...]\n"
    "Lists, checks, extracts and changes GOB version 2 archives.\n"
    "\n"
    "Commands:\n"
    "  list, l       size and name per entry (-l adds the offset; --json, --null)\n"
    "  test, t       check the archive; each finding on standard error (-q)\n"
    "  extract, x    extract every entry, or those named (-C DIR, -v, -k)\n"
    "  cat           write entries' bytes to standard output\n"
    "  add           add files and folders; makes a missing archive (-C DIR, -v)\n"
    "  remove, rm    remove the entries named\n"
    "\n"
    "Names and patterns (* and ?) match stored names ignoring letter case, with\n"
    "\\ or / between folders; a folder's name selects every entry below it.\n"
    "A name is shown as UTF-8 when its bytes are UTF-8, otherwise as Windows-1252,\n"
    "where the locale's character set is UTF-8 (the stored bytes elsewhere); each\n"
    "control character is shown as '?'.\n"
    "\n"
    "Options: -h, --help (also after a command), --version; -- ends the options.\n"
    "Long forms: --long (-l), --quiet (-q), --verbose (-v), --skip-old-files (-k),\n"
    "--directory DIR or --directory=DIR (-C DIR).\n"
    "Exit codes: 0 done; 1 some entries failed or problems were found;\n"
    "2 bad usage or an archive that cannot be read.\n";

std::string_view CommandHelp(Command command) {
  switch (command) {
    case Command::List:
      return "Usage: gob list [-l] [--json | --null] ARCHIVE [NAME...]\n"
             "One line per entry, its size and name, then the count and the total size.\n"
             "Reads only the header and the index.\n"
             "  -l, --long  add each entry's offset\n"
             "  --json    a JSON array of objects: name (decoded, as UTF-8), size, offset,\n"
             "            raw (the stored bytes in hex: use it where the bytes matter)\n"
             "  --null    the stored names alone, each followed by a NUL byte, for scripts\n";
    case Command::Test:
      return "Usage: gob test [-q] ARCHIVE\n"
             "Checks the archive; each finding is one line on standard error. A sound\n"
             "archive gets one line on standard output: \"ARCHIVE: N entries, no problems\n"
             "found\", with \", K notes\" when something was noted.\n"
             "Exit code 2: the archive cannot be read; 1: problems (data outside the file,\n"
             "names leading outside, names equal ignoring case); 0: sound, perhaps with\n"
             "notes (overlapping data, empty names).\n"
             "  -q, --quiet  no line for a sound archive\n";
    case Command::Extract:
      return "Usage: gob extract [-C DIR] [-v] [-k] ARCHIVE [NAME...]\n"
             "Extracts every entry, or those the names select. Nothing is written outside\n"
             "the folder; an entry leading outside is skipped.\n"
             "  -C, --directory DIR  extract into DIR\n"
             "  -v, --verbose        name each file extracted, and each kept\n"
             "  -k, --skip-old-files keep existing files, silently unless -v\n";
    case Command::Cat:
      return "Usage: gob cat ARCHIVE NAME...\n"
             "Writes the bytes of the entries the names select to standard output.\n";
    case Command::Add:
      return "Usage: gob add [-C DIR] [-v] ARCHIVE PATH...\n"
             "Adds files, and folders with everything below them, beneath the current\n"
             "folder; makes the archive when it is missing. An entry of the same name,\n"
             "ignoring case, is replaced in its place; new ones are appended. With\n"
             "nothing to add, an archive that exists is left untouched: exit code 1.\n"
             "  -C, --directory DIR  take the paths beneath DIR, stored relative to it\n"
             "                       (the archive is still named from the current folder)\n"
             "  -v, --verbose        name each file added, as stored\n";
    case Command::Remove:
      return "Usage: gob remove [-v] ARCHIVE NAME...\n"
             "Removes the entries the names select.\n"
             "  -v, --verbose  name each entry removed\n";
    case Command::None:
      break;
  }
  return MainHelp;
}

// Help text with the host's line ends.
void WriteHelp(std::string_view text) {
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string_view::npos;
       start = end + 1, end = text.find('\n', start)) {
    WriteLine(text.substr(start, end - start));
  }
}

std::string_view CommandWord(Command command) {
  for (const CommandName& entry : CommandNames) {
    if (entry.command == command) return entry.name;
  }
  return "";
}

// A usage diagnostic, the hint to the help, and exit code 2.
bool Misuse(const GobOptions& options, std::string_view what) {
  Diagnose(what);
  const std::string_view command = CommandWord(options.command);
  Diagnose(std::string("try 'gob ") + std::string(command) + (command.empty() ? "" : " ") +
           "--help'");
  NoteExit(ExitUnusable);
  return false;
}

bool Allows(Command command, char option) {
  switch (option) {
    case 'l':
      return command == Command::List;
    case 'q':
      return command == Command::Test;
    case 'v':
      return command == Command::Extract || command == Command::Add || command == Command::Remove;
    case 'k':
      return command == Command::Extract;
    case 'C':
      return command == Command::Extract || command == Command::Add;
    default:
      return false;
  }
}

// The long form of each short option, as tar names them where tar has one.
struct LongOption {
  std::string_view name;
  char letter;
};
constexpr std::array<LongOption, 5> LongOptions = {{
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
std::vector<std::string_view> LongOptionsOf(Command command) {
  std::vector<std::string_view> names = {"--help"};
  if (command == Command::List) names.insert(names.end(), {"--json", "--null"});
  for (const LongOption& option : LongOptions) {
    if (Allows(command, option.letter)) names.push_back(option.name);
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
}

// One word of short options (-lv, -C DIR, -CDIR); next is the word after it.
bool ReadShortOptions(const std::string& word, const std::vector<std::string>& words, size_t& next,
                      GobOptions& options) {
  for (size_t i = 1; i < word.size(); ++i) {
    const char option = word[i];
    if (option == 'h') {
      options.help = true;
      continue;
    }
    if (!Allows(options.command, option)) {
      return Misuse(options, "unknown option -" + Shown(std::string(1, option)));
    }
    if (option == 'C') {
      std::optional<std::string> attached;
      if (i + 1 < word.size()) attached = word.substr(i + 1);
      return TakeFolder(attached, words, next, "-C", options);
    }
    SetFlag(option, options);
  }
  return true;
}

// One long option (--verbose, --directory DIR, --directory=DIR).
bool ReadLongOption(const std::string& word, const std::vector<std::string>& words, size_t& next,
                    GobOptions& options) {
  const size_t equals = word.find('=');
  const std::string name = word.substr(0, equals);
  std::optional<std::string> value;
  if (equals != std::string::npos) value = word.substr(equals + 1);
  const bool listing = options.command == Command::List;
  bool known = true;
  if (name == "--help") {
    options.help = true;
  } else if (name == "--json" && listing) {
    options.json = true;
  } else if (name == "--null" && listing) {
    options.nullEnded = true;
  } else {
    const auto found = std::find_if(LongOptions.begin(), LongOptions.end(),
                                    [&name](const LongOption& o) { return o.name == name; });
    known = found != LongOptions.end() && Allows(options.command, found->letter);
    if (known && found->letter == 'C') return TakeFolder(value, words, next, name, options);
    if (known) SetFlag(found->letter, options);
  }
  if (!known) {
    return Misuse(options, "unknown option " + Shown(word) +
                               Suggestion(name, LongOptionsOf(options.command)));
  }
  if (value) return Misuse(options, "option " + name + " takes no value");
  return true;
}

bool FindCommand(const std::string& word, GobOptions& options) {
  for (const CommandName& entry : CommandNames) {
    if (word == entry.name || (!entry.alias.empty() && word == entry.alias)) {
      options.command = entry.command;
      return true;
    }
  }
  std::vector<std::string_view> commands;
  for (const CommandName& entry : CommandNames) commands.push_back(entry.name);
  return Misuse(options, "unknown command '" + Shown(word) + "'" + Suggestion(word, commands));
}

// What each command needs besides the archive.
bool CheckCounts(GobOptions& options) {
  if (options.archive.empty()) return Misuse(options, "no archive named");
  if (options.archive.size() > MaxPathLength) {
    return Misuse(options, "archive name longer than 259 characters");
  }
  const bool needsNames = options.command == Command::Cat || options.command == Command::Add ||
                          options.command == Command::Remove;
  if (needsNames && options.names.empty()) {
    return Misuse(options,
                  options.command == Command::Add ? "no file or folder named" : "no entry named");
  }
  if (options.command == Command::Test && !options.names.empty()) {
    return Misuse(options, "test takes no names");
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
  if (options.help) return WriteHelp(CommandHelp(options.command));
  archiveShown = options.archive;
  switch (options.command) {
    case Command::List:
      return ListArchive(options);
    case Command::Test:
      return TestArchive(options);
    case Command::Extract:
      return ExtractEntries(options);
    case Command::Cat:
      return CatEntries(options);
    case Command::Add:
      return AddFiles(options);
    case Command::Remove:
      return RemoveEntries(options);
    case Command::None:
      break;
  }
}

// The one place gob's failures are caught: each becomes a diagnostic and an
// exit code, never the failure report of bundra and spillet.
void GobJob() {
  try {
    Dispatch();
  } catch (const EInOutError& failure) {
    // A reader that has gone (`gob cat A.GOB X | head -c 10`) ends the run
    // as an interruption does, without a word.
    if (!ReaderHasGone(failure.Code())) Diagnose(HostMessage(failure));
    NoteExit(ReaderHasGone(failure.Code()) ? ExitProblems : failureExit);
  } catch (const EOutOfMemory&) {
    Diagnose("Out of memory");
    NoteExit(failureExit);
  } catch (const std::bad_alloc&) {
    Diagnose("Out of memory");
    NoteExit(failureExit);
  }
  ExitWith(exitCode);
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
  if (!FindCommand(first, options)) return false;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  while (next < words.size()) {
    const std::string& word = words[next++];
    if (optionsEnded || word == "-" || !word.starts_with("-")) {
      positional.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word.starts_with("--")) {
      if (!ReadLongOption(word, words, next, options)) return false;
    } else if (!ReadShortOptions(word, words, next, options)) {
      return false;
    }
  }
  if (options.help) return true;
  if (!positional.empty()) {
    options.archive = positional.front();
    options.names.assign(positional.begin() + 1, positional.end());
  }
  return CheckCounts(options);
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

TArchiveIndex ReadWholeIndex(TCheckedFile& archive) {
  failureExit = ExitUnusable;
  if (IsExistingFolder(archiveShown)) {
    Diagnose("a folder, not an archive");
    EndRun(ExitUnusable);
  }
  OpenExisting(archive, archiveShown);
  return ReadOpenIndex(archive);
}

TArchiveIndex ReadOpenIndex(TCheckedFile& archive) {
  failureExit = ExitUnusable;
  TArchiveIndex index;
  const IndexFault fault = ReadIndex(archive, index);
  switch (fault) {
    case IndexFault::None:
      failureExit = ExitProblems;
      return index;
    case IndexFault::TooShort:
      Diagnose("not a GOB archive: shorter than its 16-byte header");
      break;
    case IndexFault::WrongMagic:
      Diagnose("not a GOB archive: it does not start with \"GOB \"");
      break;
    case IndexFault::WrongVersion:
      Diagnose("version " + std::to_string(index.header.version) + ", not 20");
      break;
    case IndexFault::BadCount:
      Diagnose("entry count " + std::to_string(index.header.entryCount) + " is outside 0 to 8192");
      break;
    case IndexFault::IndexOutside:
      Diagnose("the index lies outside the file (at offset " +
               std::to_string(index.header.indexOffset) + ", in a file of " +
               std::to_string(index.fileSize) + " bytes)");
      break;
  }
  EndRun(ExitUnusable);
}

int RunGob() {
  ResetOut();
  const bool utf8 = UserTextIsUtf8();
  ShowNamesDecoded(utf8);
  WriteUtf8Text(utf8);
  SetRootFolder("");
  archiveShown.clear();
  exitCode = ExitDone;
  failureExit = ExitUnusable;
  int code = RunGuarded(GobJob);
  if (const int32_t written = PassOnOut(); written != 0) {
    archiveShown.clear();
    if (!ReaderHasGone(written)) Diagnose("standard output: " + HostMessageFor(written));
    code = std::max(code, ExitProblems);
  }
  SetRootFolder("");
  return code;
}

}  // namespace bundra
