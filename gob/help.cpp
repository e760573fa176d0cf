// gob's help: its own, and each command's, whose option lines come from the
// option table.
#include "command_tables.h"
#include "mount_service.h"
#include "system.h"

namespace gobtools {

namespace {

// The main help is split in three so that WriteMainHelp can place the mount and umount lines
// between the command list and the closing notes. Each piece must end with '\n', because WriteHelp
// drops any text after the last line end.
constexpr std::string_view MainHelpHead =
    "Usage: gob <command> [options] ARCHIVE [NAME...]\n"
    "Lists, checks, extracts and changes GOB version 2 archives.\n"
    "\n"
    "Commands:\n"
    "  list, l       size and name per entry (-l or -v adds the offset; --json,\n"
    "                --null)\n"
    "  test, t       check the archive; each finding on standard error (-q)\n"
    "  extract, x    extract every entry, or those named (-C DIR, -v, -k,\n"
    "                --keep-old-files, -O, --strip-components N, -T FILE)\n"
    "  cat           write entries' bytes to standard output\n"
    "  create, c     a new archive from files and folders (all of . when none is\n"
    "                named), by bundra's rules (-C DIR, -v, --exclude PATTERN,\n"
    "                -T FILE)\n"
    "  add           add files and folders; makes a missing archive (-C DIR, -v,\n"
    "                --exclude PATTERN, -T FILE)\n"
    "  remove, rm    remove the entries named (-v, -T FILE)\n";
// Only where the host has FUSE.
constexpr std::string_view MainHelpMount =
    "  mount         show the archive as a read-only folder: gob mount ARCHIVE DIR\n"
    "  umount        unmount it: gob umount DIR\n";
// The leading "\n" becomes an empty line that separates the command list from these notes.
constexpr std::string_view MainHelpTail =
    "\n"
    "The archive - is standard input (standard output for create); a pipe named\n"
    "as the archive is read as - is.\n"
    "An archive to be read that does not exist, named without an extension, is\n"
    "the one file of that name with .GOB in any letter case: GOB/mymod for the\n"
    "GOB/MYMOD.GOB that bundra mymod writes.\n"
    "Names and patterns (* and ?) match stored names ignoring letter case, with\n"
    "\\ or / between folders; a folder's name selects every entry below it.\n"
    "Each part of a name is shown as UTF-8 when its bytes are UTF-8, otherwise as\n"
    "Windows-1252, where the locale's character set is UTF-8 (the stored bytes\n"
    "elsewhere); each control character is shown as '?'.\n"
    "\n"
    "Options: -h, --help (also after a command), --version; -- ends the options.\n"
    "Long forms: --long (-l), --quiet (-q), --verbose (-v), --skip-old-files (-k),\n"
    "--to-stdout (-O), --files-from FILE (-T FILE; - for standard input, --null\n"
    "for names ended by NUL bytes), --directory DIR or --directory=DIR (-C DIR);\n"
    "a long option may be cut to a start that no other of the command's shares\n"
    "(--dir=DIR).\n"
    "gob's t is test: tar's t (list) is gob list -v.\n"
    "Exit codes: 0 done; 1 some entries failed or problems were found;\n"
    "2 bad usage or an archive that cannot be read.\n";

// The last lines of every command's help.
constexpr std::string_view EndOfOptionsHelp =
    "  --  ends the options: a word after it is never taken for one, even one\n"
    "      that starts with -\n";

// Help text with the host's line ends.
void WriteHelp(std::string_view text) {
  // start marks the beginning of the line not yet written. It moves past each '\n' as that '\n' is
  // found.
  size_t start = 0;
  // Only text that a '\n' ends gets written. "a\nb\n" writes "a" and "b", while "a\nb" writes only
  // "a".
  for (size_t end = text.find('\n'); end != std::string_view::npos;
       start = end + 1, end = text.find('\n', start)) {
    // The '\n' itself is left out, so WriteLine supplies the host's line end. Two '\n' in a row
    // give an empty string here, which comes out as a blank line.
    WriteLine(text.substr(start, end - start));
  }
}

}  // namespace

void WriteMainHelp() {
  WriteHelp(MainHelpHead);
  // On hosts where HostHasMounts is false, the mount commands are left out of the list entirely.
  if (HostHasMounts) WriteHelp(MainHelpMount);
  WriteHelp(MainHelpTail);
}

// A command's help is its own text from its CommandRow, then its option lines in OptionTable
// order, then the line about --.
void WriteCommandHelp(const CommandRow& row) {
  WriteHelp(row.help);
  for (const OptionRow& option : OptionTable) {
    // EntryFor yields null for an option this command does not take, so that option gets no line.
    // An option shared by several commands, such as -T, prints the help line kept for this
    // command.
    if (const TakenBy* entry = EntryFor(option, row.command)) WriteHelp(entry->help);
  }
  // The -- line comes last for every command, since -- is not an OptionTable row and never appears
  // through the loop above.
  WriteHelp(EndOfOptionsHelp);
}

}  // namespace gobtools
