// gob's option table, one row per option, and the parser of the command
// line that reads it.
#include <algorithm>

#include "command_tables.h"
#include "path_parts.h"
#include "system.h"

namespace gobtools {

namespace {

// The value given with an option; none, after a usage diagnostic, when it
// is missing or empty.
std::optional<std::string> ValueOf(std::string_view spelled,
                                   const std::optional<std::string>& value, GobOptions& options,
                                   std::string_view needed) {
  if (value && !value->empty()) return value;
  Misuse(options, "option " + std::string(spelled) + " needs " + std::string(needed));
  return std::nullopt;
}

// Takes the folder of -C or --directory.
bool ReadFolder(std::string_view spelled, const std::optional<std::string>& value,
                GobOptions& options) {
  const std::optional<std::string> folder = ValueOf(spelled, value, options, "a folder");
  if (folder) options.folder = *folder;
  return folder.has_value();
}

// The largest count --strip-components takes: more than a stored name of
// 128 characters can hold.
constexpr int MaxStripped = 128;

// Takes the count of --strip-components.
bool ReadStripCount(std::string_view spelled, const std::optional<std::string>& value,
                    GobOptions& options) {
  const std::string text = value.value_or("");
  const bool digits = !text.empty() && text.size() <= 3 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoi(text) > MaxStripped) {
    return Misuse(options, "option " + std::string(spelled) + " needs a count from 0 to " +
                               std::to_string(MaxStripped));
  }
  options.stripComponents = std::stoi(text);
  return true;
}

// Takes a file of names for -T or --files-from.
bool ReadNamesFrom(std::string_view spelled, const std::optional<std::string>& value,
                   GobOptions& options) {
  const std::optional<std::string> file =
      ValueOf(spelled, value, options, "a file (- for standard input)");
  if (file) options.namesFrom.push_back(*file);
  return file.has_value();
}

// Takes a pattern of --exclude; it may be given again.
bool ReadExclude(std::string_view spelled, const std::optional<std::string>& value,
                 GobOptions& options) {
  const std::optional<std::string> pattern = ValueOf(spelled, value, options, "a pattern");
  if (pattern) options.excludes.push_back(*pattern);
  return pattern.has_value();
}

// Takes the mount options of -o. FUSE's others are gob's own choice
// (read-only, the kernel's cache).
bool ReadMountOptions(std::string_view spelled, const std::optional<std::string>& value,
                      GobOptions& options) {
  const std::optional<std::string> given = ValueOf(spelled, value, options, "allow_other");
  if (!given) return false;
  for (const std::string& option : PathParts(*given, ",")) {
    if (option != "allow_other") {
      return Misuse(options, "unknown mount option " + Shown(option) + " (only allow_other)");
    }
    options.allowOther = true;
  }
  return true;
}

}  // namespace

constexpr std::string_view FilesFromHelp =
    "  -T, --files-from FILE  the names in FILE too, one a line (- for standard\n"
    "                       input); a FILE with none selects nothing\n";
constexpr std::string_view NullListHelp =
    "  --null               the names in -T's FILE each end with a NUL byte\n";

constexpr std::string_view PathsFromHelp =
    "  -T, --files-from FILE  the paths in FILE too, one a line (- for standard\n"
    "                       input)\n";
constexpr std::string_view ExcludeHelp =
    "  --exclude PATTERN    leave out what PATTERN matches: a whole path, or a\n"
    "                       final part of it (a name, a folder and all below);\n"
    "                       given again for more patterns\n";
constexpr std::string_view TakeBeneathHelp =
    "  -C, --directory DIR  take the paths beneath DIR, stored relative to it\n"
    "                       (the archive is still named from the current folder)\n";
constexpr std::string_view AddedHelp = "  -v, --verbose        name each file added, as stored\n";

// In the order each command's help lists them; long forms as tar names them
// where tar has one.
const std::array<OptionRow, OptionCount> OptionTable = {{
    {'l',
     "--long",
     &GobOptions::longList,
     nullptr,
     {{{Command::List, "  -l, --long  add each entry's offset\n"}}}},
    {0,
     "--json",
     &GobOptions::json,
     nullptr,
     {{{Command::List,
        "  --json    a JSON array of objects: name (decoded, as UTF-8), size, offset,\n"
        "            raw (the stored bytes in hex: use it where the bytes matter)\n"}}}},
    {'q',
     "--quiet",
     &GobOptions::quiet,
     nullptr,
     {{{Command::Test, "  -q, --quiet  no line for a sound archive\n"}}}},
    {'C',
     "--directory",
     nullptr,
     ReadFolder,
     {{{Command::Extract, "  -C, --directory DIR  extract into DIR\n"},
       {Command::Create, TakeBeneathHelp},
       {Command::Add, TakeBeneathHelp}}}},
    {'v',
     "--verbose",
     &GobOptions::verbose,
     nullptr,
     {{{Command::Extract,
        "  -v, --verbose        name each file extracted, and each kept (with -O, on\n"
        "                       standard error)\n"},
       {Command::Create, AddedHelp},
       {Command::Add, AddedHelp},
       {Command::Remove, "  -v, --verbose  name each entry removed\n"}}}},
    {'v',
     "--verbose",
     &GobOptions::longList,
     nullptr,
     {{{Command::List, "  -v, --verbose  the same as -l\n"}}}},
    {'O',
     "--to-stdout",
     &GobOptions::toStdout,
     nullptr,
     {{{Command::Extract,
        "  -O, --to-stdout      write the entries' bytes to standard output, as cat\n"}}}},
    {0,
     "--strip-components",
     nullptr,
     ReadStripCount,
     {{{Command::Extract,
        "  --strip-components N  leave out the first N folders of each name; an entry\n"
        "                       with nothing left is passed over\n"}}}},
    {'k',
     "--skip-old-files",
     &GobOptions::keep,
     nullptr,
     {{{Command::Extract, "  -k, --skip-old-files keep existing files, silently unless -v\n"}}}},
    {0,
     "--keep-old-files",
     &GobOptions::keepOld,
     nullptr,
     {{{Command::Extract,
        "  --keep-old-files     keep existing files, each an error (exit 1), as tar does\n"}}}},
    {'T',
     "--files-from",
     nullptr,
     ReadNamesFrom,
     {{{Command::Extract, FilesFromHelp},
       {Command::Create, PathsFromHelp},
       {Command::Add, PathsFromHelp},
       {Command::Remove, FilesFromHelp}}}},
    {0,
     "--exclude",
     nullptr,
     ReadExclude,
     {{{Command::Create, ExcludeHelp}, {Command::Add, ExcludeHelp}}}},
    {0,
     "--null",
     &GobOptions::nullEnded,
     nullptr,
     {{{Command::List,
        "  --null    the stored names alone, each followed by a NUL byte, for scripts\n"},
       {Command::Extract, NullListHelp},
       {Command::Create, NullListHelp},
       {Command::Add, NullListHelp},
       {Command::Remove, NullListHelp}}}},
    {'f',
     "--foreground",
     &GobOptions::foreground,
     nullptr,
     {{{Command::Mount,
        "  -f, --foreground  serve the mount from this process until it is unmounted\n"}}}},
    {'o',
     "",
     nullptr,
     ReadMountOptions,
     {{{Command::Mount, "  -o allow_other    other users may look too, as the modes allow\n"}}}},
}};

const TakenBy* EntryFor(const OptionRow& option, Command command) {
  for (const TakenBy& entry : option.takenBy) {
    if (entry.command != Command::None && entry.command == command) return &entry;
  }
  return nullptr;
}

namespace {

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

// The option of that short form the command takes; none when it takes none.
const OptionRow* ShortOption(const CommandRow& row, char letter) {
  for (const OptionRow& option : OptionTable) {
    if (option.letter != 0 && option.letter == letter && EntryFor(option, row.command)) {
      return &option;
    }
  }
  return nullptr;
}

// The option of that long form the command takes; none when it takes none.
const OptionRow* LongOption(const CommandRow& row, std::string_view name) {
  for (const OptionRow& option : OptionTable) {
    if (!option.name.empty() && option.name == name && EntryFor(option, row.command)) {
      return &option;
    }
  }
  return nullptr;
}

// The long options a command takes, as "did you mean" weighs them: --help,
// then those without a short form, then the others. Of two as near, the
// first is suggested.
std::vector<std::string_view> LongOptionsOf(const CommandRow& row) {
  std::vector<std::string_view> names = {"--help"};
  for (const bool withLetter : {false, true}) {
    for (const OptionRow& option : OptionTable) {
      if (option.name.empty() || (option.letter != 0) != withLetter) continue;
      if (EntryFor(option, row.command)) names.push_back(option.name);
    }
  }
  return names;
}

// The long option a word names, as getopt reads it: its whole name, or the
// start of one name alone among those the command takes ("--dir" for
// "--directory"). The word itself when it starts none; nothing after a
// usage diagnostic when it starts several.
std::optional<std::string> WholeLongName(const CommandRow& row, const std::string& typed,
                                         GobOptions& options) {
  std::vector<std::string_view> names = LongOptionsOf(row);
  if (std::find(names.begin(), names.end(), typed) != names.end()) return typed;
  std::vector<std::string_view> started;
  for (const std::string_view name : names) {
    if (name.starts_with(typed)) started.push_back(name);
  }
  if (started.empty()) return typed;
  if (started.size() == 1) return std::string(started.front());
  std::sort(started.begin(), started.end());
  std::string possible;
  for (const std::string_view name : started) possible += " '" + std::string(name) + "'";
  Misuse(options, "option '" + typed + "' is ambiguous; possibilities:" + possible);
  return std::nullopt;
}

// Reads the option's value: the one given with it, else the next word.
bool ReadValue(const OptionRow& option, std::string_view spelled, std::optional<std::string> value,
               const std::vector<std::string>& words, size_t& next, GobOptions& options) {
  if (!value && next < words.size()) value = words[next++];
  return option.readValue(spelled, value, options);
}

// One word of short options (-lv, -C DIR, -CDIR); next is the word after it.
bool ReadShortOptions(const CommandRow& row, const std::string& word,
                      const std::vector<std::string>& words, size_t& next, GobOptions& options) {
  for (size_t i = 1; i < word.size(); ++i) {
    const char letter = word[i];
    if (letter == 'h') {
      options.help = true;
      continue;
    }
    const OptionRow* option = ShortOption(row, letter);
    if (option == nullptr) {
      return Misuse(options, "unknown option -" + Shown(std::string(1, letter)));
    }
    if (option->readValue == nullptr) {
      options.*option->flag = true;
      continue;
    }
    // The rest of the word, when any, is its value.
    std::optional<std::string> attached;
    if (i + 1 < word.size()) attached = word.substr(i + 1);
    const std::string spelled = {'-', letter};
    return ReadValue(*option, spelled, attached, words, next, options);
  }
  return true;
}

// One long option (--verbose, --directory DIR, --directory=DIR).
bool ReadLongOption(const CommandRow& row, const std::string& word,
                    const std::vector<std::string>& words, size_t& next, GobOptions& options) {
  const size_t equals = word.find('=');
  const std::optional<std::string> whole = WholeLongName(row, word.substr(0, equals), options);
  if (!whole) return false;
  const std::string& name = *whole;
  std::optional<std::string> value;
  if (equals != std::string::npos) value = word.substr(equals + 1);
  if (name == "--help") {
    options.help = true;
  } else {
    const OptionRow* option = LongOption(row, name);
    if (option == nullptr) {
      return Misuse(options,
                    "unknown option " + Shown(word) + Suggestion(name, LongOptionsOf(row)));
    }
    if (option->readValue != nullptr) return ReadValue(*option, name, value, words, next, options);
    options.*option->flag = true;
  }
  if (value) return Misuse(options, "option " + name + " takes no value");
  return true;
}

}  // namespace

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

}  // namespace gobtools
