// The habits a tar user brings to gob: each case a command line run in a
// fresh folder, with its exit code, both streams and the tree it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gob_support.h"

using namespace gobtools_test;

namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

const Tree Files = {
    {"A.TXT", "hello"},
    {"3DO\\KY.3DO", "ky"},
    {"3DO\\SUB\\DEEP.BIN", "deep"},
    {"..\\UP.TXT", "up"},
};

struct Habit {
  std::vector<std::string> arguments;  // run in a folder holding DATA.GOB and an empty "out"
  int exitCode;
  std::string output;
  std::string errors;
  Tree out;       // what "out" holds after
  Tree before{};  // what "out" holds before
};

std::string Shown(const std::vector<std::string>& arguments) {
  std::string shown;
  for (const std::string& word : arguments) shown += word + " ";
  return shown;
}

void ExpectHabits(const std::vector<Habit>& habits) {
  for (const Habit& habit : habits) {
    TempFolder folder;
    WriteFile(folder / "DATA.GOB", BuildArchive(Files));
    fs::create_directory(folder / "out");
    for (const auto& [path, bytes] : habit.before) WriteFile(folder / "out" / path, bytes);
    const RunResult run = RunGob(folder.path(), habit.arguments);
    const std::string shown = Shown(habit.arguments);
    EXPECT_EQ(run.exitCode, habit.exitCode) << shown << run.errors;
    EXPECT_EQ(run.output, habit.output) << shown;
    EXPECT_EQ(run.errors, habit.errors) << shown;
    EXPECT_EQ(TreeContents(folder / "out"), habit.out) << shown;
  }
}

// extract -O writes what cat writes; --strip-components drops leading
// folders as tar's does; list -v is list -l, for tar's tvf.
TEST(GobHabits, GettingThingsOut) {
  const std::string up = "gob: DATA.GOB: ..\\UP.TXT: skipped: it leads outside the folder" + Nl();
  ExpectHabits({
      {{"x", "-O", "DATA.GOB", "3do"}, 0, "kydeep", "", {}},
      {{"extract", "--to-stdout", "-C", "out", "DATA.GOB", "a.txt", "3do/ky.3do"},
       0,
       "helloky",
       "",
       {}},
      // Named on standard error, as standard output holds the bytes.
      {{"x", "-vO", "DATA.GOB", "A.TXT", "3DO\\KY.3DO"},
       0,
       "helloky",
       GobLines({"A.TXT", "3DO\\KY.3DO"}),
       {}},
      // Every entry's bytes, as cat writes them: a name leading outside too.
      {{"x", "-O", "DATA.GOB"}, 0, "hellokydeepup", "", {}},
      {{"x", "-O", "DATA.GOB", "NONE"}, 1, "", "gob: DATA.GOB: NONE: no such entry" + Nl(), {}},
      {{"x", "--strip-components", "1", "-v", "-C", "out", "DATA.GOB"},
       0,
       GobLines({"KY.3DO", "SUB\\DEEP.BIN", "UP.TXT"}),
       "",
       {{"KY.3DO", "ky"}, {"SUB/DEEP.BIN", "deep"}, {"UP.TXT", "up"}}},
      {{"x", "--strip-components=2", "-C", "out", "DATA.GOB"}, 0, "", "", {{"DEEP.BIN", "deep"}}},
      {{"x", "--strip-components=0", "-C", "out", "DATA.GOB", "3do"},
       0,
       "",
       "",
       {{"3DO/KY.3DO", "ky"}, {"3DO/SUB/DEEP.BIN", "deep"}}},
      // What is left is judged as any name: a ".." left is still refused.
      {{"x", "--strip-components", "0", "-C", "out", "DATA.GOB", "..\\up.txt"}, 1, "", up, {}},
      {{"x", "--strip-components", "x", "DATA.GOB"},
       2,
       "",
       "gob: option --strip-components needs a count from 0 to 128" + Nl() +
           "gob: try 'gob extract --help'" + Nl(),
       {}},
      {{"x", "DATA.GOB", "--strip-components"},
       2,
       "",
       "gob: option --strip-components needs a count from 0 to 128" + Nl() +
           "gob: try 'gob extract --help'" + Nl(),
       {}},
      {{"list", "-v", "DATA.GOB", "a.txt"},
       0,
       GobLines({"         5         560  A.TXT", "         5              1 entry"}),
       "",
       {}},
      {{"list", "--verbose", "DATA.GOB", "a.txt"},
       0,
       GobLines({"         5         560  A.TXT", "         5              1 entry"}),
       "",
       {}},
  });
}

// Long options as getopt reads them, tar's --keep-old-files, and a hint for
// the commands tar users type.
TEST(GobHabits, OptionsAndCommandsAsTarUsersTypeThem) {
  const std::string tryExtract = "gob: try 'gob extract --help'" + Nl();
  const std::string tryGob = "gob: try 'gob --help'" + Nl();
  const Tree old = {{"A.TXT", "old"}};
  ExpectHabits({
      {{"x", "--verb", "--dir=out", "--skip", "DATA.GOB", "a.txt"},
       0,
       GobLines({"A.TXT"}),
       "",
       {{"A.TXT", "hello"}}},
      {{"x", "--dir", "out", "--skip", "-v", "DATA.GOB", "a.txt"},
       0,
       GobLines({"kept A.TXT (exists)"}),
       "",
       old,
       old},
      {{"x", "--s", "DATA.GOB"},
       2,
       "",
       "gob: option '--s' is ambiguous; possibilities: '--skip-old-files' '--strip-components'" +
           Nl() + tryExtract,
       {}},
      // An abbreviation of another command's option is unknown.
      {{"list", "--to", "DATA.GOB"},
       2,
       "",
       "gob: unknown option --to" + Nl() + "gob: try 'gob list --help'" + Nl(),
       {}},
      {{"x", "--strip=x", "DATA.GOB"},
       2,
       "",
       "gob: option --strip-components needs a count from 0 to 128" + Nl() + tryExtract,
       {}},
      // Each existing file an error, the others extracted, exit 1 at the end.
      {{"x", "--keep-old-files", "-C", "out", "DATA.GOB", "a.txt", "3do"},
       1,
       "",
       "gob: DATA.GOB: A.TXT: exists; not replaced" + Nl(),
       {{"3DO/KY.3DO", "ky"}, {"3DO/SUB/DEEP.BIN", "deep"}, {"A.TXT", "old"}},
       old},
      {{"x", "--keep", "-v", "-C", "out", "DATA.GOB", "a.txt", "3do/ky.3do"},
       1,
       GobLines({"3DO\\KY.3DO"}),
       "gob: DATA.GOB: A.TXT: exists; not replaced" + Nl(),
       {{"3DO/KY.3DO", "ky"}, {"A.TXT", "old"}},
       old},
      {{"delete", "DATA.GOB", "a.txt"},
       2,
       "",
       "gob: unknown command 'delete'; did you mean 'remove'?" + Nl() + tryGob,
       {}},
      {{"del", "DATA.GOB"},
       2,
       "",
       "gob: unknown command 'del'; did you mean 'remove'?" + Nl() + tryGob,
       {}},
      {{"r", "DATA.GOB"},
       2,
       "",
       "gob: unknown command 'r'; did you mean 'add'?" + Nl() + tryGob,
       {}},
  });
}

// The archive named as bundra names it: GOB/mymod for GOB/MYMOD.GOB, by
// the commands that read an archive; add makes the file it is given.
TEST(GobHabits, TheArchiveNamedAsBundraNamesIt) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string output;
    std::string errors;
  };
  const std::string mymod = "GOB/MYMOD.GOB";
  const std::vector<Case> cases = {
      {{"list", "GOB/mymod"}, 0, GobLines({"         2  A.TXT", "         2  1 entry"}), ""},
      {{"test", "-q", "gob/MyMod"}, 0, "", ""},
      {{"cat", "GOB/mymod", "a.txt"}, 0, "aa", ""},
      {{"x", "-O", "GOB/mymod"}, 0, "aa", ""},
      // The name as given when it exists, even without an extension.
      {{"list", "GOB/PLAIN"}, 0, GobLines({"         0  0 entries"}), ""},
      {{"list", "GOB/none"},
       2,
       "",
       "gob: GOB/none: " +
           std::string(TargetIsWindows() ? "File not found." : "No such file or directory") + Nl()},
      // A name with an extension is looked for as given.
      {{"list", "GOB/mymod.x"},
       2,
       "",
       "gob: GOB/mymod.x: " +
           std::string(TargetIsWindows() ? "File not found." : "No such file or directory") + Nl()},
      {{"rm", "-v", "GOB/mymod", "a.txt"}, 0, GobLines({"A.TXT"}), ""},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteFile(folder / mymod, BuildArchive({{"A.TXT", "aa"}}));
    WriteFile(folder / "GOB" / "PLAIN", BuildArchive({}));
    const RunResult run = RunGob(folder.path(), c.arguments);
    const std::string shown = Shown(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.errors;
    EXPECT_EQ(run.output, c.output) << shown;
    EXPECT_EQ(run.errors, c.errors) << shown;
    EXPECT_EQ(FolderNames(folder / "GOB"), (std::vector<std::string>{"MYMOD.GOB", "PLAIN"}))
        << shown;
  }
  if (TargetIsWindows()) return;  // one file system ignores case: one spelling alone
  // Two files fit: neither is taken.
  TempFolder folder;
  WriteFile(folder / mymod, BuildArchive({}));
  WriteFile(folder / "GOB" / "mymod.gob", BuildArchive({}));
  const RunResult run = RunGob(folder.path(), {"list", "GOB/mymod"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "gob: GOB/mymod: no such file, and several archives fit the name: GOB/MYMOD.GOB, "
            "GOB/mymod.gob" +
                Nl());
  // add makes the file it is given, as tar does.
  WriteFile(folder / "NEW.TXT", "new");
  const RunResult add = RunGob(folder.path(), {"add", "GOB/mymod", "NEW.TXT"});
  EXPECT_EQ(add.exitCode, 0) << add.errors;
  EXPECT_TRUE(fs::exists(folder / "GOB" / "mymod"));
}

// The stored names of an archive, in index order.
std::vector<std::string> StoredNames(const fs::path& folder, const std::string& archive) {
  const RunResult run = RunGob(folder, {"list", "--null", archive});
  std::vector<std::string> names;
  for (size_t start = 0; start < run.output.size();) {
    const size_t end = run.output.find('\0', start);
    names.push_back(run.output.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// A run with standard input read from a file of the test's.
RunResult RunGobReading(const fs::path& folder, const std::vector<std::string>& arguments,
                        const std::string& input) {
  WriteFile(folder / "stdin.txt", input);
  const int fd = open((folder / "stdin.txt").c_str(), O_RDONLY);
  const RunResult run = RunGob(folder, arguments, {.inputFrom = fd});
  close(fd);
  fs::remove(folder / "stdin.txt");
  return run;
}

// --exclude leaves out what its pattern matches: a whole path or a final
// part of it, ignoring case; -T names paths from a file (named from the
// folder gob starts in, whatever -C says), or from standard input with -,
// one a line or NUL-ended with --null.
TEST(GobHabits, ChoosingWhatGoesIn) {
  struct Case {
    std::vector<std::string> arguments;  // after "add -C in"
    std::string input;                   // standard input
    int exitCode;
    std::string errors;
    std::vector<std::string> stored;  // N.GOB's names after
  };
  const std::string noList = TargetIsWindows() ? "File not found." : "No such file or directory";
  const std::vector<Case> cases = {
      {{"N.GOB", "."}, "", 0, "", {"A.TXT", "ART\\E.PAL", "B.VOC", "SUB\\C.TXT", "SUB\\D.voc"}},
      {{"--exclude", "*.voc", "N.GOB", "."}, "", 0, "", {"A.TXT", "ART\\E.PAL", "SUB\\C.TXT"}},
      // A folder's name leaves out all below it; patterns may be given again.
      {{"--exclude=art", "--exclude", "c.txt", "N.GOB", "."},
       "",
       0,
       "",
       {"A.TXT", "B.VOC", "SUB\\D.voc"}},
      // A final part of several names, with either separator.
      {{"--exclude", "sub/*.voc", "N.GOB", "."},
       "",
       0,
       "",
       {"A.TXT", "ART\\E.PAL", "B.VOC", "SUB\\C.TXT"}},
      // Only whole parts: "UB" is no final part of "SUB".
      {{"--exclude", "UB", "N.GOB", "SUB"}, "", 0, "", {"SUB\\C.TXT", "SUB\\D.voc"}},
      // A path given is left out too, as tar does.
      {{"--exclude", "a.txt", "N.GOB", "A.TXT", "B.VOC"}, "", 0, "", {"B.VOC"}},
      {{"-T", "LIST", "N.GOB"}, "", 0, "", {"A.TXT", "sub\\C.TXT"}},
      {{"--files-from=-", "N.GOB", "B.VOC"},
       "sub\r\n\nA.TXT\n",
       0,
       "",
       {"B.VOC", "sub\\C.TXT", "sub\\D.voc", "A.TXT"}},
      {{"--null", "-T", "-", "N.GOB"},
       std::string("A.TXT\0ART\0", 10),
       0,
       "",
       {"A.TXT", "ART\\E.PAL"}},
      {{"-T", "NONE", "N.GOB"}, "", 2, "gob: N.GOB: NONE: " + noList + Nl(), {}},
      {{"--exclude=", "N.GOB", "."},
       "",
       2,
       "gob: option --exclude needs a pattern" + Nl() + "gob: try 'gob add --help'" + Nl(),
       {}},
      {{"--null", "N.GOB", "."},
       "",
       2,
       "gob: --null tells how -T's names end: not without -T" + Nl() + "gob: try 'gob add --help'" +
           Nl(),
       {}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    for (const char* path : {"A.TXT", "B.VOC", "SUB/C.TXT", "SUB/D.voc", "ART/E.PAL"}) {
      WriteFile(folder / "in" / path, path);
    }
    WriteFile(folder / "LIST", "A.TXT\nsub/c.txt\n");
    std::vector<std::string> arguments = {"add", "-C", "in"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const std::string shown = Shown(arguments);
    const RunResult run = RunGobReading(folder.path(), arguments, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.errors;
    EXPECT_EQ(run.errors, c.errors) << shown;
    if (c.exitCode == 0) {
      EXPECT_EQ(StoredNames(folder.path(), "N.GOB"), c.stored) << shown;
    }
  }
}

// -T lists entry names for extract and remove; a list that holds none
// selects nothing, never everything.
TEST(GobHabits, EntryNamesFromAFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    int exitCode;
    std::string output;
    std::string errors;
    Tree out;
    std::vector<std::string> stored;  // DATA.GOB's names after
  };
  const std::vector<std::string> all = {"A.TXT", "3DO\\KY.3DO", "3DO\\SUB\\DEEP.BIN", "..\\UP.TXT"};
  const std::vector<Case> cases = {
      {{"x", "-C", "out", "-T", "-", "DATA.GOB"},
       "a.txt\n3do/sub\n",
       0,
       "",
       "",
       {{"3DO/SUB/DEEP.BIN", "deep"}, {"A.TXT", "hello"}},
       all},
      {{"x", "-C", "out", "-T", "-", "DATA.GOB", "3do/ky.3do"},
       "",
       0,
       "",
       "",
       {{"3DO/KY.3DO", "ky"}},
       all},
      {{"x", "-C", "out", "-T", "-", "DATA.GOB"}, "", 0, "", "", {}, all},
      {{"x", "-C", "out", "--null", "-T", "-", "DATA.GOB"},
       std::string("a.txt\0NONE\0", 11),
       1,
       "",
       "gob: DATA.GOB: NONE: no such entry" + Nl(),
       {{"A.TXT", "hello"}},
       all},
      {{"rm", "-v", "-T", "-", "DATA.GOB"},
       "a.txt\n3do\n",
       0,
       GobLines({"A.TXT", "3DO\\KY.3DO", "3DO\\SUB\\DEEP.BIN"}),
       "",
       {},
       {"..\\UP.TXT"}},
      {{"rm", "-T", "-", "DATA.GOB"}, "\n", 0, "", "", {}, all},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteFile(folder / "DATA.GOB", BuildArchive(Files));
    fs::create_directory(folder / "out");
    const std::string shown = Shown(c.arguments);
    const RunResult run = RunGobReading(folder.path(), c.arguments, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.errors;
    EXPECT_EQ(run.output, c.output) << shown;
    EXPECT_EQ(run.errors, c.errors) << shown;
    EXPECT_EQ(TreeContents(folder / "out"), c.out) << shown;
    EXPECT_EQ(StoredNames(folder.path(), "DATA.GOB"), c.stored) << shown;
  }
}

// An archive read from standard input ("-"), or from a pipe named as the
// archive, wherever its index lies; one written to standard output by
// create; what a stream cannot be, refused with a line.
TEST(GobHabits, ArchivesAsStreams) {
  const std::string archive = BuildArchive({{"X.TXT", "x"}, {"SUB\\Y.TXT", "yy"}});
  // The index after the data: no stream reader could take it as it comes.
  const std::string indexLast = ArchiveHeader(12 + 3) + "xyy" + Le32(2) +
                                IndexEntryBytes({12, 1, "X.TXT"}) +
                                IndexEntryBytes({13, 2, "SUB\\Y.TXT"});
  const std::string listing =
      GobLines({"         1  X.TXT", "         2  SUB\\Y.TXT", "         3  2 entries"});
  struct Case {
    std::vector<std::string> arguments;
    std::string input;  // standard input
    int exitCode;
    std::string output;
    std::string errors;
    Tree out;
  };
  const std::vector<Case> cases = {
      {{"list", "-"}, archive, 0, listing, "", {}},
      {{"list", "-"}, indexLast, 0, listing, "", {}},
      {{"test", "-"}, indexLast, 0, GobLines({"-: 2 entries, no problems found"}), "", {}},
      {{"x", "-C", "out", "-"}, archive, 0, "", "", {{"SUB/Y.TXT", "yy"}, {"X.TXT", "x"}}},
      {{"x", "-v", "-C", "out", "-", "sub"},
       indexLast,
       0,
       GobLines({"SUB\\Y.TXT"}),
       "",
       {{"SUB/Y.TXT", "yy"}}},
      {{"cat", "-", "X.TXT", "sub/y.txt"}, indexLast, 0, "xyy", "", {}},
      {{"list", "-"},
       "",
       2,
       "",
       "gob: -: not a GOB archive: shorter than its 16-byte header" + Nl(),
       {}},
      {{"list", "-"},
       "plain text, not an archive",
       2,
       "",
       "gob: -: not a GOB archive: it does not start with \"GOB \"" + Nl(),
       {}},
      // A stream cannot be changed, nor read for names and archive at once.
      {{"add", "-", "IN"},
       archive,
       2,
       "",
       "gob: -: standard input cannot be changed in place; name an archive file" + Nl(),
       {}},
      {{"rm", "-", "X.TXT"},
       archive,
       2,
       "",
       "gob: -: standard input cannot be changed in place; name an archive file" + Nl(),
       {}},
      {{"x", "-T", "-", "-"},
       archive,
       2,
       "",
       "gob: -: -T - and the archive - would both read standard input" + Nl(),
       {}},
      // create - writes the archive bundra's way to standard output; -v
      // names each file on standard error.
      {{"create", "-v", "-", "IN"},
       "",
       0,
       BuildArchive({{"IN\\Z.TXT", "z"}}),
       GobLines({"IN\\Z.TXT"}),
       {}},
      {{"c", "-C", "IN", "-"}, "", 0, BuildArchive({{"Z.TXT", "z"}}), "", {}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteFile(folder / "IN" / "Z.TXT", "z");
    fs::create_directory(folder / "out");
    const std::string shown = Shown(c.arguments);
    const RunResult run = RunGobReading(folder.path(), c.arguments, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.errors;
    EXPECT_TRUE(run.output == c.output) << shown << run.output;
    EXPECT_EQ(run.errors, c.errors) << shown;
    EXPECT_EQ(TreeContents(folder / "out"), c.out) << shown;
  }
}

// create - towards a terminal: refused before anything is read or written,
// as tar refuses; towards a file it writes the archive.
TEST(GobHabits, CreateWritesNoArchiveToATerminal) {
  if (TargetIsWindows()) GTEST_SKIP() << "a pseudo-terminal is Linux's";
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal on this machine";
  }
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  TempFolder folder;
  WriteFile(folder / "IN" / "Z.TXT", "z");
  const RunResult run =
      RunGob(folder.path(), {"create", "-", "IN"},
             {.output = Output::Descriptor, .captureErrors = true, .outputTo = terminal});
  close(terminal);
  fcntl(master, F_SETFL, O_NONBLOCK);
  char byte = 0;
  const ssize_t reached = read(master, &byte, 1);
  close(master);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.errors,
            "gob: -: an archive is not written to a terminal; send standard output to a file or "
            "a pipe" +
                Nl());
  EXPECT_LE(reached, 0);  // nothing reached the terminal
  const RunResult toFile = RunGob(folder.path(), {"create", "-", "IN"});
  EXPECT_EQ(toFile.exitCode, 0);
  EXPECT_TRUE(toFile.output == BuildArchive({{"IN\\Z.TXT", "z"}}));
}

// Through pipes, as a shell makes them: a pipe on standard input, a pipe
// named as the archive (bash's <(...)), and create's output read by list.
TEST(GobHabits, ArchivesThroughPipes) {
  if (TargetIsWindows()) GTEST_SKIP() << "bash's pipes and /dev/fd are Linux's";
  TempFolder folder;
  WriteFile(folder / "A.GOB", BuildArchive({{"X.TXT", "x"}, {"SUB\\Y.TXT", "yy"}}));
  WriteFile(folder / "IN" / "Z.TXT", "z");
  const std::string listing =
      GobLines({"         1  X.TXT", "         2  SUB\\Y.TXT", "         3  2 entries"});
  struct Case {
    std::string script;  // "$0" is gob
    std::string output;
  };
  const std::vector<Case> cases = {
      {"cat A.GOB | \"$0\" list -", listing},
      {"\"$0\" list <(cat A.GOB)", listing},
      {"\"$0\" cat <(cat A.GOB) sub/y.txt", "yy"},
      {"\"$0\" create - IN | \"$0\" list -",
       GobLines({"         1  IN\\Z.TXT", "         1  1 entry"})},
  };
  for (const Case& c : cases) {
    const RunResult run =
        RunProgram("bash", folder.path(), {"-c", c.script, GobPath()}, {.captureErrors = true});
    EXPECT_EQ(run.exitCode, 0) << c.script << run.errors;
    EXPECT_EQ(run.output, c.output) << c.script;
    EXPECT_EQ(run.errors, "") << c.script;
  }
  // A FIFO whose writer comes after gob has opened it: gob waits for it, as
  // any reader of a FIFO does, and reads all it writes.
  const std::string bytes = ReadFile(folder / "A.GOB");
  ASSERT_EQ(mkfifo((folder / "FIFO").c_str(), 0644), 0);
  const RunResult fifo =
      RunGob(folder.path(), {"list", "FIFO"}, {.whileRunning = [&](int) {
               int fd = -1;
               // Opened once gob holds the reading end.
               ASSERT_TRUE(AwaitHeld([&] {
                 fd = open((folder / "FIFO").c_str(), O_WRONLY | O_NONBLOCK);
                 return fd >= 0;
               }));
               fcntl(fd, F_SETFL, 0);
               EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
               close(fd);
             }});
  EXPECT_EQ(fifo.exitCode, 0) << fifo.errors;
  EXPECT_EQ(fifo.output, listing);
  // A device named as the archive: refused, as is all that is neither a
  // regular file nor a pipe.
  const RunResult device = RunGob(folder.path(), {"list", "/dev/null"});
  EXPECT_EQ(device.exitCode, 2);
  EXPECT_EQ(device.errors, "gob: /dev/null: Permission denied" + Nl());
}

// Extraction takes a stream in bundra's layout as it comes, holding none of
// it aside: it works where no temporary file can be made, while an index
// after the data needs one. Data the stream lacks fail their entries alone.
TEST(GobHabits, ExtractionTakesAStreamInBundrasLayoutAsItComes) {
  if (TargetIsWindows()) GTEST_SKIP() << "TMPDIR is the POSIX half's";
  const std::string archive =
      BuildArchive({{"X.TXT", "x"}, {"EMPTY", ""}, {"SUB\\BIG.BIN", PatternBytes(200000, 5)}});
  const std::string indexLast =
      ArchiveHeader(12 + 1) + "x" + Le32(1) + IndexEntryBytes({12, 1, "X.TXT"});
  // A gap before the last entry's data, and an entry passed over.
  const std::string gapped = ArchiveHeader(12) + Le32(2) + IndexEntryBytes({16 + 2 * 136, 1, "A"}) +
                             IndexEntryBytes({16 + 2 * 136 + 5, 2, "B"}) + "a----bb";
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    int exitCode;
    std::string errors;
    Tree out;
  };
  const std::vector<Case> cases = {
      {{"x", "-C", "out", "-"},
       archive,
       0,
       "",
       {{"EMPTY", ""}, {"SUB/BIG.BIN", PatternBytes(200000, 5)}, {"X.TXT", "x"}}},
      {{"x", "-C", "out", "-", "b"}, gapped, 0, "", {{"B", "bb"}}},
      {{"x", "-C", "out", "-"}, gapped, 0, "", {{"A", "a"}, {"B", "bb"}}},
      // Cut short: the entries whose data it lacks fail; no file is left cut.
      {{"x", "-C", "out", "-"},
       archive.substr(0, archive.size() - 100000),
       1,
       "gob: -: SUB\\BIG.BIN: its data lie outside the archive" + Nl(),
       {{"EMPTY", ""}, {"X.TXT", "x"}}},
      {{"x", "-C", "out", "-"},
       indexLast,
       2,
       "gob: -: no temporary file to hold the stream in: No such file or directory" + Nl(),
       {}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    fs::create_directory(folder / "out");
    const ScopedVariable none("TMPDIR", (folder / "none").string());
    const std::string shown = Shown(c.arguments);
    const RunResult run = RunGobReading(folder.path(), c.arguments, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.errors;
    EXPECT_EQ(run.errors, c.errors) << shown;
    EXPECT_EQ(TreeContents(folder / "out"), c.out) << shown;
  }
}

}  // namespace
