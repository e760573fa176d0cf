// gob's command line in two tables: one row per command (commands.cpp) and
// one row per option (options.cpp). The parser and the help read both, so a
// new option is one row in the option table and the field it sets.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gob.h"

namespace gobtools {

// ---- commands.cpp: the command table ----

// What names a command takes after the archive.
enum class Names { None, Optional, Required, One };

// Everything gob knows of a command, in one row; its options are in the option table.
struct CommandRow {
  Command command;
  bool offered;  // false where the host lacks what it needs
  std::string_view name;
  std::string_view alias;
  Names names;
  std::string_view named;  // what its names name
  std::string_view first;  // what its first word names
  std::string_view help;   // its usage and what it does; the option table adds its options' lines
  void (*run)(const GobOptions& options);
};
constexpr size_t CommandCount = 9;
extern const std::array<CommandRow, CommandCount> Commands;

// The command's row; none for Command::None.
const CommandRow* RowOf(Command command);
// The row of the offered command named; none after a usage diagnostic.
const CommandRow* FindCommand(const std::string& word, GobOptions& options);
// What the command needs besides the archive; false after a usage diagnostic.
bool CheckCounts(const CommandRow& row, GobOptions& options);
// A usage diagnostic, the hint to the help, and exit code 2; always false.
bool Misuse(const GobOptions& options, std::string_view what);

// ---- options.cpp: the option table and its parser ----

// A command that takes an option, and the option's lines in that command's help.
struct TakenBy {
  Command command = Command::None;
  std::string_view help;
};
// Reads an option's value: given with the option, or the word after it; none
// when the command line ends first. False after a usage diagnostic.
using ValueReader = bool (*)(std::string_view spelled, const std::optional<std::string>& value,
                             GobOptions& options);
// Everything gob knows of an option, in one row. -h and --help, which every
// command takes, are the parser's own.
struct OptionRow {
  char letter;             // its short form; 0 where it has none
  std::string_view name;   // its long form; empty where it has none
  bool GobOptions::*flag;  // what it sets; none where it takes a value
  ValueReader readValue;   // none for a flag
  std::array<TakenBy, 5> takenBy;
};
constexpr size_t OptionCount = 15;
extern const std::array<OptionRow, OptionCount> OptionTable;

// The command's entry in the option's row; none when the command does not take it.
const TakenBy* EntryFor(const OptionRow& option, Command command);
// "; did you mean 'X'?" for the nearest of the words meant, or nothing when
// none is near.
std::string Suggestion(std::string_view typed, const std::vector<std::string_view>& meant);

// ---- help.cpp: the help ----

// gob's own help: its commands, names, options and exit codes.
void WriteMainHelp();
// A command's help: its usage, its options' lines, and what "--" does.
void WriteCommandHelp(const CommandRow& row);

}  // namespace gobtools
