// The conventions of gob's command line: help, version, "--", exit codes,
// and diagnostics on standard error only, never the failure report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "gob_support.h"

using namespace gobtools_test;

namespace {

// A name that starts with "-" needs "--" before it: each command's help says so.
TEST(GobConventions, EachCommandsHelpNamesTheEndOfOptions) {
  TempFolder folder;
  std::vector<std::string> commands = {"list", "test", "extract", "cat", "add", "remove"};
  if (!TargetIsWindows()) commands.insert(commands.end(), {"mount", "umount"});
  for (const std::string& command : commands) {
    const RunResult run = RunGob(folder.path(), {command, "--help"});
    EXPECT_EQ(run.exitCode, 0) << command;
    EXPECT_NE(run.output.find(Nl() + "  --  ends the options"), std::string::npos)
        << command << ": " << run.output;
  }
}

struct Convention {
  std::vector<std::string> arguments;
  int exitCode;
  std::string outputStart;  // what standard output starts with
  std::string errors;       // standard error, exactly ("" for none)
};

TEST(GobConventions, Table) {
  TempFolder folder;
  WriteFile(folder / "A.GOB", BuildArchive({{"X.TXT", "x"}, {"-DASH", "d"}}));
  WriteFile(folder / "-odd.gob", BuildArchive({}));
  WriteFile(folder / "NOTGOB", "plain text, not an archive");
  const std::string tryHelp = "gob: try 'gob --help'" + Nl();
  const std::vector<Convention> cases = {
      {{"--help"}, 0, "Usage: gob <command> [options] ARCHIVE [NAME...]" + Nl(), ""},
      {{"-h"}, 0, "Usage: gob <command>", ""},
      {{"--version"}, 0, "gob 2.0.0" + Nl(), ""},
      {{"list", "--help"},
       0,
       "Usage: gob list [-l | -v] [--json | --null] ARCHIVE [NAME...]" + Nl(),
       ""},
      {{"t", "-h"}, 0, "Usage: gob test [-q] ARCHIVE" + Nl(), ""},
      {{"x", "-h"},
       0,
       "Usage: gob extract [-C DIR] [-v] [-k] [-O] [--strip-components N] [-T FILE]",
       ""},
      {{"cat", "--help"}, 0, "Usage: gob cat ARCHIVE NAME...", ""},
      {{"add", "-h"},
       0,
       "Usage: gob add [-C DIR] [-v] [--exclude PATTERN] [-T FILE] ARCHIVE PATH...",
       ""},
      {{"rm", "--help"}, 0, "Usage: gob remove [-v] [-T FILE] ARCHIVE NAME...", ""},
      {{},
       2,
       "",
       "Usage: gob <command> [options] ARCHIVE [NAME...]" + Nl() + "gob: no command given" + Nl() +
           tryHelp},
      {{"pack", "A.GOB"}, 2, "", "gob: unknown command 'pack'" + Nl() + tryHelp},
      {{"--frob"}, 2, "", "gob: unknown option --frob" + Nl() + tryHelp},
      {{"list", "-z", "A.GOB"},
       2,
       "",
       "gob: unknown option -z" + Nl() + "gob: try 'gob list --help'" + Nl()},
      {{"list", "-k", "A.GOB"},
       2,
       "",
       "gob: unknown option -k" + Nl() + "gob: try 'gob list --help'" + Nl()},
      {{"list", "--null", "-l", "A.GOB"},
       2,
       "",
       "gob: --null writes the names alone: not with -l or --json" + Nl() +
           "gob: try 'gob list --help'" + Nl()},
      {{"list", "--json", "--null", "A.GOB"},
       2,
       "",
       "gob: --null writes the names alone: not with -l or --json" + Nl() +
           "gob: try 'gob list --help'" + Nl()},
      {{"x", "--null", "A.GOB"},
       2,
       "",
       "gob: --null tells how -T's names end: not without -T" + Nl() +
           "gob: try 'gob extract --help'" + Nl()},
      {{"cat", "--null", "A.GOB"},
       2,
       "",
       "gob: unknown option --null" + Nl() + "gob: try 'gob cat --help'" + Nl()},
      {{"list"}, 2, "", "gob: no archive given" + Nl() + "gob: try 'gob list --help'" + Nl()},
      {{"add", "A.GOB"},
       2,
       "",
       "gob: no file or folder given" + Nl() + "gob: try 'gob add --help'" + Nl()},
      // A word mistyped by a letter or two, or two letters swapped, is named.
      {{"lsit", "A.GOB"},
       2,
       "",
       "gob: unknown command 'lsit'; did you mean 'list'?" + Nl() + tryHelp},
      {{"extarct", "A.GOB"},
       2,
       "",
       "gob: unknown command 'extarct'; did you mean 'extract'?" + Nl() + tryHelp},
      {{"--hlep"}, 2, "", "gob: unknown option --hlep; did you mean '--help'?" + Nl() + tryHelp},
      {{"x", "--vrebose", "A.GOB"},
       2,
       "",
       "gob: unknown option --vrebose; did you mean '--verbose'?" + Nl() +
           "gob: try 'gob extract --help'" + Nl()},
      {{"x", "--directroy=OUT", "A.GOB"},
       2,
       "",
       "gob: unknown option --directroy=OUT; did you mean '--directory'?" + Nl() +
           "gob: try 'gob extract --help'" + Nl()},
      {{"list", "--jsno", "A.GOB"},
       2,
       "",
       "gob: unknown option --jsno; did you mean '--json'?" + Nl() + "gob: try 'gob list --help'" +
           Nl()},
      // As close to --long as to --json: the long-only option is suggested first.
      {{"list", "--jone", "A.GOB"},
       2,
       "",
       "gob: unknown option --jone; did you mean '--json'?" + Nl() + "gob: try 'gob list --help'" +
           Nl()},
      // An option of another command is not suggested.
      {{"test", "--verbose", "A.GOB"},
       2,
       "",
       "gob: unknown option --verbose" + Nl() + "gob: try 'gob test --help'" + Nl()},
      {{"list", "--long=yes", "A.GOB"},
       2,
       "",
       "gob: option --long takes no value" + Nl() + "gob: try 'gob list --help'" + Nl()},
      {{"x", "A.GOB", "--directory"},
       2,
       "",
       "gob: option --directory needs a folder" + Nl() + "gob: try 'gob extract --help'" + Nl()},
      {{"add", "--directory=", "A.GOB", "X"},
       2,
       "",
       "gob: option --directory needs a folder" + Nl() + "gob: try 'gob add --help'" + Nl()},
      {{"cat", "A.GOB"}, 2, "", "gob: no entry given" + Nl() + "gob: try 'gob cat --help'" + Nl()},
      {{"x", "-C"},
       2,
       "",
       "gob: option -C needs a folder" + Nl() + "gob: try 'gob extract --help'" + Nl()},
      // "--" ends the options: what follows is an archive or a name.
      {{"list", "--", "-odd.gob"}, 0, "         0  0 entries", ""},
      {{"cat", "A.GOB", "--", "-dash"}, 0, "d", ""},
      // The host's words for its errors.
      {{"list", "MISSING.GOB"},
       2,
       "",
       "gob: MISSING.GOB: " +
           std::string(TargetIsWindows() ? "File not found." : "No such file or directory") + Nl()},
      {{"list", "NODIR/X.GOB"},
       2,
       "",
       "gob: NODIR/X.GOB: " +
           std::string(TargetIsWindows() ? "Path not found." : "No such file or directory") + Nl()},
      {{"list", "NOTGOB"},
       2,
       "",
       "gob: NOTGOB: not a GOB archive: it does not start with \"GOB \"" + Nl()},
      {{"list", "."}, 2, "", "gob: .: a folder, not an archive" + Nl()},
      {{"list", "A.GOB", "X.TXT", "NONE"},
       1,
       "         1  X.TXT",
       "gob: A.GOB: NONE: no such entry" + Nl()},
      {{"x", "-C", "NOWHERE", "A.GOB"}, 2, "", "gob: A.GOB: NOWHERE: no such folder" + Nl()},
  };
  for (const Convention& c : cases) {
    std::string shown;
    for (const std::string& word : c.arguments) shown += word + " ";
    const RunResult run = RunGob(folder.path(), c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.errors;
    EXPECT_TRUE(run.output.starts_with(c.outputStart)) << shown << "\n" << run.output;
    EXPECT_EQ(run.errors, c.errors) << shown;
    // Never the failure report of bundra and spillet.
    EXPECT_EQ(run.output.find("Exception "), std::string::npos) << shown;
    EXPECT_EQ(run.errors.find("Exception "), std::string::npos) << shown;
  }
}

// Each long form does what its short option does.
TEST(GobConventions, LongOptionsDoWhatTheShortOnesDo) {
  struct Pair {
    std::vector<std::string> shortForm;
    std::vector<std::string> longForm;
  };
  const std::vector<Pair> pairs = {
      {{"list", "-l", "A.GOB"}, {"list", "--long", "A.GOB"}},
      {{"test", "-q", "A.GOB"}, {"test", "--quiet", "A.GOB"}},
      {{"x", "-v", "-C", "OUT", "A.GOB"}, {"x", "--verbose", "--directory", "OUT", "A.GOB"}},
      {{"x", "-vCOUT", "A.GOB"}, {"x", "--verbose", "--directory=OUT", "A.GOB"}},
      {{"x", "-kv", "-C", "OUT", "A.GOB"},
       {"x", "--skip-old-files", "--verbose", "--directory=OUT", "A.GOB"}},
      {{"add", "-v", "-C", "IN", "B.GOB", "."},
       {"add", "--verbose", "--directory", "IN", "B.GOB", "."}},
      {{"rm", "-v", "B.GOB", "Y.TXT"}, {"remove", "--verbose", "B.GOB", "Y.TXT"}},
  };
  for (const Pair& pair : pairs) {
    std::vector<RunResult> runs;
    std::vector<std::vector<std::string>> files;
    for (const auto& arguments : {pair.shortForm, pair.longForm}) {
      TempFolder folder;
      WriteFile(folder / "A.GOB", BuildArchive({{"X.TXT", "x"}}));
      WriteFile(folder / "OUT" / "X.TXT", "kept");
      WriteFile(folder / "IN" / "Y.TXT", "y");
      WriteFile(folder / "B.GOB", BuildArchive({{"Y.TXT", "y"}, {"Z.TXT", "z"}}));
      runs.push_back(RunGob(folder.path(), arguments));
      files.push_back({ReadFile(folder / "OUT" / "X.TXT"), ReadFile(folder / "B.GOB")});
    }
    const std::string what = pair.longForm[0] + " " + pair.longForm[1];
    EXPECT_EQ(runs[0].exitCode, 0) << what << runs[0].errors;
    EXPECT_EQ(runs[1].exitCode, 0) << what << runs[1].errors;
    EXPECT_EQ(runs[0].output, runs[1].output) << what;
    EXPECT_EQ(runs[0].errors, runs[1].errors) << what;
    EXPECT_TRUE(files[0] == files[1]) << what;
  }
}

// What the system refuses is said in its own words, as the tools around gob say it.
TEST(GobConventions, RefusalsOfTheSystemInItsOwnWords) {
  if (TargetIsWindows()) GTEST_SKIP() << "file modes are Linux's";
  TempFolder folder;
  WriteFile(folder / "A.GOB", BuildArchive({{"X.TXT", "x"}}));
  WriteFile(folder / "DEEP.GOB", BuildArchive({{"3DO\\KY.3DO", "ky"}}));
  WriteFile(folder / "LOCKED.GOB", BuildArchive({}));
  fs::permissions(folder / "LOCKED.GOB", fs::perms::none);
  fs::create_directory(folder / "ro");
  fs::permissions(folder / "ro", fs::perms(0555));
  const RunResult locked =
      RunGob(folder.path(), {"list", "LOCKED.GOB"}, {.withoutFileRights = true});
  EXPECT_EQ(locked.exitCode, 2);
  EXPECT_EQ(locked.errors, "gob: LOCKED.GOB: Permission denied" + Nl());
  const RunResult readOnly =
      RunGob(folder.path(), {"x", "-C", "ro", "A.GOB"}, {.withoutFileRights = true});
  EXPECT_EQ(readOnly.exitCode, 1);
  EXPECT_EQ(readOnly.errors, "gob: A.GOB: X.TXT: Permission denied" + Nl());
  // The folder that could not be made is the cause, not the file missing after.
  const RunResult noFolder =
      RunGob(folder.path(), {"x", "-C", "ro", "DEEP.GOB"}, {.withoutFileRights = true});
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_EQ(noFolder.errors, "gob: DEEP.GOB: 3DO\\KY.3DO: Permission denied" + Nl());
  fs::permissions(folder / "ro", fs::perms(0755));
}

TEST(GobConventions, TextLinesEndTheHostsWay) {
  TempFolder folder;
  WriteFile(folder / "A.GOB", BuildArchive({{"X.TXT", "x"}}));
  const RunResult run = RunGob(folder.path(), {"list", "A.GOB"});
  const std::string other = TargetIsWindows() ? "\n" : "\r";
  EXPECT_EQ(run.output, "         1  X.TXT" + Nl() + "         1  1 entry" + Nl());
  const RunResult help = RunGob(folder.path(), {"--help"});
  size_t bare = 0;
  for (size_t i = 0; i < help.output.size(); ++i) {
    if (help.output[i] == '\n' && (i == 0 || help.output[i - 1] != '\r')) ++bare;
  }
  EXPECT_EQ(bare > 0, !TargetIsWindows()) << "help lines end in CR LF only on Windows";
}

// A chain of folders named "d" whose path passes the system's limit
// (PATH_MAX, 4096), made and removed a folder at a time through descriptors.
constexpr int ChainDepth = 2100;
void MakeChain(const fs::path& top) {
  int fd = open(top.c_str(), O_DIRECTORY | O_RDONLY);
  for (int i = 0; i < ChainDepth; ++i) {
    mkdirat(fd, "d", 0755);
    const int next = openat(fd, "d", O_DIRECTORY | O_RDONLY);
    close(fd);
    fd = next;
  }
  close(openat(fd, "F", O_CREAT | O_WRONLY, 0644));
  close(fd);
}
void RemoveChain(const fs::path& top) {
  std::vector<int> folders = {open(top.c_str(), O_DIRECTORY | O_RDONLY)};
  while (folders.size() <= ChainDepth) {
    folders.push_back(openat(folders.back(), "d", O_DIRECTORY | O_RDONLY));
  }
  unlinkat(folders.back(), "F", 0);
  for (size_t i = folders.size() - 1; i > 0; --i) {
    close(folders[i]);
    unlinkat(folders[i - 1], "d", AT_REMOVEDIR);
  }
  close(folders[0]);
}

// Each refusal names its real cause: a FIFO or a device is not a regular
// file, not a missing one; no descriptor left is "Too many open files"; a
// folder past the system's path limit cannot be listed because its name is
// too long, in the system's words.
TEST(GobConventions, MessagesNameTheRealCause) {
  if (TargetIsWindows()) GTEST_SKIP() << "FIFOs, device links, descriptor limits are Linux's";
  TempFolder folder;
  WriteFile(folder / "A.TXT", "a");
  WriteFile(folder / "A.GOB", BuildArchive({{"A.TXT", "a"}}));
  ASSERT_EQ(mkfifo((folder / "FIFO").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", folder / "ZERO");
  fs::create_symlink("GONE.TXT", folder / "BROKEN");
  fs::create_directory(folder / "out");
  fs::create_directory(folder / "deep");
  MakeChain(folder / "deep");
  struct Case {
    std::vector<std::string> arguments;
    uint64_t openFiles;   // a limit on descriptors, or 0
    std::string finding;  // how standard error ends
  };
  const std::vector<Case> cases = {
      {{"add", "A.GOB", "FIFO"}, 0, "gob: A.GOB: FIFO: not a regular file" + Nl()},
      {{"add", "A.GOB", "ZERO"}, 0, "gob: A.GOB: ZERO: not a regular file" + Nl()},
      {{"add", "A.GOB", "BROKEN"}, 0, "gob: A.GOB: BROKEN: a link to a missing file" + Nl()},
      {{"x", "-C", "out", "A.GOB"}, 4, "A.TXT: Too many open files" + Nl()},
      {{"add", "A.GOB", "deep"}, 0, ": the folder cannot be listed: File name too long" + Nl()},
  };
  const std::string earlier = ReadFile(folder / "A.GOB");
  for (const Case& c : cases) {
    // The sanitizers check a type through a pipe of their own: with no
    // descriptor left they report a false type error.
    if (c.openFiles != 0 && UnderAddressSanitizer()) continue;
    const RunResult run = RunGob(folder.path(), c.arguments, {.openFiles = c.openFiles});
    EXPECT_EQ(run.exitCode, 1) << c.finding;
    EXPECT_TRUE(run.errors.ends_with(c.finding)) << run.errors.substr(0, 200);
    EXPECT_TRUE(ReadFile(folder / "A.GOB") == earlier) << c.finding;
  }
  RemoveChain(folder / "deep");
}

// A closed standard output is a diagnostic and exit code 1, not a crash.
TEST(GobConventions, OutputThatCannotBeWrittenIsExitOne) {
  TempFolder folder;
  WriteFile(folder / "A.GOB", BuildArchive({{"X.TXT", "x"}}));
  const RunResult run = RunGob(folder.path(), {"list", "A.GOB"}, {.output = Output::Closed});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("gob: "), std::string::npos);
  EXPECT_EQ(run.errors.find("Exception "), std::string::npos);
}

// A reader that has gone (`gob list A.GOB | head -1`) interrupts the run as
// it does tar: no diagnostic, the archive as it was and no temporary left,
// and the end by SIGPIPE (exit code 1 on Windows, which has no signals).
TEST(GobConventions, AReaderThatHasGoneEndsTheRunQuietly) {
  const std::vector<std::vector<std::string>> commands = {
      {"list", "A.GOB"}, {"cat", "A.GOB", "X.TXT"}, {"add", "-v", "A.GOB", "NEW.TXT"}};
  for (const std::vector<std::string>& command : commands) {
    TempFolder folder;
    const std::string archive = BuildArchive({{"X.TXT", std::string(100000, 'x')}});
    WriteFile(folder / "A.GOB", archive);
    WriteFile(folder / "NEW.TXT", "new");
    const auto names = FolderNames(folder.path());
    const RunResult run = RunGob(folder.path(), command, {.output = Output::BrokenPipe});
    if (TargetIsWindows()) {
      EXPECT_EQ(run.exitCode, 1) << command[0];
    } else {
      EXPECT_EQ(run.signal, SIGPIPE) << command[0];
    }
    EXPECT_EQ(run.errors, "") << command[0];
    EXPECT_TRUE(ReadFile(folder / "A.GOB") == archive) << command[0];
    EXPECT_EQ(FolderNames(folder.path()), names) << command[0];
  }
}

}  // namespace
