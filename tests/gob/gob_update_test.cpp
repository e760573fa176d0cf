// gob add and gob remove: the round trip with bundra and spillet, what add
// refuses before writing, and the earlier archive kept on every failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>

#include "gob_support.h"

using namespace gobtools_test;
using namespace std::chrono_literals;

namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

TEST(GobUpdate, RoundTripWithBundraAndSpillet) {
  TempFolder folder;
  const fs::path tree = folder / "tree";
  WriteFile(tree / "A.TXT", "first");
  WriteFile(tree / "ART" / "PAL.BIN", PatternBytes(70000, 5));
  WriteFile(tree / "ART" / "OLD.BIN", PatternBytes(300, 6));
  WriteFile(tree / "Z.TXT", "last");
  ASSERT_EQ(RunBundra(tree, {"pack"}).exitCode, 0);

  // Change the tree: one file replaced, one added, one removed.
  WriteFile(tree / "ART" / "PAL.BIN", PatternBytes(80000, 7));
  WriteFile(tree / "NEW" / "ADDED.TXT", "added");
  const RunResult added = RunGob(tree, {"add", "GOB/PACK.GOB", "art/pal.bin", "./NEW"});
  ASSERT_EQ(added.exitCode, 0) << added.errors;
  const RunResult removed = RunGob(tree, {"remove", "GOB/PACK.GOB", "ART\\OLD.BIN"});
  ASSERT_EQ(removed.exitCode, 0) << removed.errors;
  fs::remove(tree / "ART" / "OLD.BIN");

  // Replaced in its place, the new one appended; bundra's layout throughout.
  const RunResult list = RunGob(tree, {"list", "-l", "GOB/PACK.GOB"});
  EXPECT_EQ(list.output,
            GobLines({"         5         560  A.TXT", "     80000         565  ART\\PAL.BIN",
                      "         4       80565  Z.TXT", "         5       80569  NEW\\ADDED.TXT",
                      "     80014              4 entries"}));
  EXPECT_EQ(RunGob(tree, {"test", "GOB/PACK.GOB"}).exitCode, 0);

  const Json json = ParseJson(RunGob(tree, {"list", "--json", "GOB/PACK.GOB"}).output);
  ASSERT_EQ(json.items.size(), 4u);
  EXPECT_EQ(json.items[3].Member("name")->text, "NEW\\ADDED.TXT");
  EXPECT_EQ(json.items[1].Member("size")->number, 80000);

  fs::create_directory(folder / "out");
  ASSERT_EQ(RunSpillet(folder / "out", {"../tree/GOB/PACK.GOB"}).exitCode, 0);
  fs::remove_all(tree / "GOB");
  const Tree expected = TreeContents(tree);
  EXPECT_TRUE(TreeContents(folder / "out") == expected) << "the trees differ";
}

TEST(GobUpdate, AddMakesTheArchiveByBundrasRules) {
  TempFolder folder;
  WriteFile(folder / "B.TXT", "b");
  WriteFile(folder / "a.txt", "a");
  WriteFile(folder / "SUB" / "GOB" / "SKIPPED.TXT", "never");  // folders named GOB are skipped
  WriteFile(folder / "SUB" / "C.TXT", "c");
  WriteFile(folder / "OUT" / "EARLIER.TXT", "the archive's own folder");
  const RunResult run = RunGob(folder.path(), {"add", "OUT/NEW.GOB", "."});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "gob: OUT/NEW.GOB: OUT: skipped: the folder of the archive" + Nl());
  // Bundra's order: each folder as a case-insensitive system lists it.
  const std::string expected = BuildArchive({{"a.txt", "a"}, {"B.TXT", "b"}, {"SUB\\C.TXT", "c"}});
  EXPECT_TRUE(ReadFile(folder / "OUT" / "NEW.GOB") == expected);
  // The archive itself is never added to itself.
  const RunResult again = RunGob(folder.path(), {"add", "./NEW.GOB", "."});
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  const RunResult list = RunGob(folder.path(), {"list", "NEW.GOB", "new.gob"});
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_EQ(list.errors, "gob: NEW.GOB: new.gob: no such entry" + Nl());
}

// add -C DIR takes its paths beneath DIR and stores them relative to it, as
// tar does; the archive is still named from the folder gob started in, and
// is never added to itself, whatever name reaches it. Each row starts from
// tree/A.TXT, tree/SUB/B.TXT and ONLY_HERE.TXT beside tree.
TEST(GobUpdate, AddWithADirectoryTakesPathsBeneathIt) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;  // after "add"
    std::string archive;                 // from the folder gob starts in
    std::optional<Tree> earlier;         // the archive before the run
    int exitCode;
    std::vector<std::string> output;
    std::vector<std::string> errors;
    Tree after;  // the archive after the run
  };
  const Tree both = {{"A.TXT", "a"}, {"SUB\\B.TXT", "b"}};
  const std::vector<Case> cases = {
      {"a new archive of the tree",
       {"-v", "-C", "tree", "OUT.GOB", "."},
       "OUT.GOB",
       std::nullopt,
       0,
       {"A.TXT", "SUB\\B.TXT"},
       {},
       both},
      {"an entry replaced by its path beneath the tree",
       {"--directory=tree", "OUT.GOB", "sub/b.txt"},
       "OUT.GOB",
       Tree{{"A.TXT", "a"}, {"SUB\\B.TXT", "older"}},
       0,
       {},
       {},
       both},
      {"an archive inside the tree: left out, and its folder too",
       {"-C", "tree", "tree/SUB/IN.GOB", "."},
       "tree/SUB/IN.GOB",
       std::nullopt,
       0,
       {},
       {"gob: tree/SUB/IN.GOB: SUB: skipped: the folder of the archive"},
       {{"A.TXT", "a"}}},
      {"an archive in the folder given: never added to itself",
       {"-C", "tree/SUB", "tree/SUB/IN.GOB", "."},
       "tree/SUB/IN.GOB",
       Tree{{"A.TXT", "a"}},
       0,
       {},
       {},
       {{"A.TXT", "a"}, {"B.TXT", "b"}}},
      {"a path beside the tree",
       {"-C", "tree", "OUT.GOB", "ONLY_HERE.TXT"},
       "OUT.GOB",
       both,
       1,
       {},
       {"gob: OUT.GOB: ONLY_HERE.TXT: no such file or folder"},
       both},
      {"a path leading out of the tree",
       {"-C", "tree", "OUT.GOB", "../ONLY_HERE.TXT"},
       "OUT.GOB",
       both,
       1,
       {},
       {"gob: OUT.GOB: ../ONLY_HERE.TXT: a \"..\" part; give paths beneath the current folder"},
       both},
      {"a folder that does not exist",
       {"-C", "NOWHERE", "OUT.GOB", "."},
       "OUT.GOB",
       both,
       2,
       {},
       {"gob: OUT.GOB: NOWHERE: no such folder"},
       both},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const fs::path tree = folder / "tree";
    WriteFile(tree / "A.TXT", "a");
    WriteFile(tree / "SUB" / "B.TXT", "b");
    WriteFile(folder / "ONLY_HERE.TXT", "not beneath tree");
    if (c.earlier) WriteFile(folder / c.archive, BuildArchive(*c.earlier));
    std::vector<std::string> arguments = {"add"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = RunGob(folder.path(), arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.errors;
    EXPECT_EQ(run.output, GobLines(c.output)) << c.what;
    EXPECT_EQ(run.errors, GobLines(c.errors)) << c.what;
    EXPECT_TRUE(ReadFile(folder / c.archive) == BuildArchive(c.after)) << c.what;
  }
}

TEST(GobUpdate, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::string finding;
    bool linuxOnly = false;  // names the Windows file system cannot hold
  };
  const std::string longName = "D/" + std::string(127, 'L');
  const std::vector<Case> cases = {
      {"absolute",
       {"/etc/hostname"},
       "/etc/hostname: an absolute path; give paths beneath the "
       "current folder"},
      {"a .. part",
       {"SUB/../../X"},
       "SUB/../../X: a \"..\" part; give paths beneath the current "
       "folder"},
      {"missing", {"A.TXT", "NOPE.TXT"}, "NOPE.TXT: no such file or folder"},
      {"path over 128 characters",
       {"D"},
       "D\\" + std::string(127, 'L') + ": path longer than 128 characters"},
      {"a wildcard", {"W"}, "W\\STAR*: wildcard in a file or folder name", true},
      {"a backslash", {"K"}, "K\\BACK\\SLASH: backslash in a file or folder name", true},
      {"names equal ignoring case",
       {"C"},
       "C\\A.TXT and C\\a.txt: names equal ignoring case",
       true},
      // Names that every reader would skip as leading outside.
      {"a name of dots", {"U"}, "U\\...: a name that no archive can hold safely", true},
      {"a drive's name", {"-C", "V", "."}, "x:y: a name that no archive can hold safely", true},
  };
  for (const Case& c : cases) {
    if (c.linuxOnly && TargetIsWindows()) continue;
    TempFolder folder;
    WriteFile(folder / "A.TXT", "a");
    WriteFile(folder / longName, "long");
    if (!TargetIsWindows()) {
      WriteFile(folder / "W" / "STAR*", "w");
      WriteFile(folder / "K" / "BACK\\SLASH", "k");
      WriteFile(folder / "C" / "a.txt", "c");
      WriteFile(folder / "C" / "A.TXT", "C");
      WriteFile(folder / "U" / "...", "u");
      WriteFile(folder / "V" / "x:y", "v");
    }
    const std::string earlier = BuildArchive({{"OLD", "old"}});
    WriteFile(folder / "X.GOB", earlier);
    const auto names = FolderNames(folder.path());
    std::vector<std::string> arguments = {"add", "X.GOB"};
    arguments.insert(arguments.end(), c.paths.begin(), c.paths.end());
    const RunResult run = RunGob(folder.path(), arguments);
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_EQ(run.errors, "gob: X.GOB: " + c.finding + Nl()) << c.what;
    EXPECT_TRUE(ReadFile(folder / "X.GOB") == earlier) << c.what;
    EXPECT_EQ(FolderNames(folder.path()), names) << c.what;
  }
}

// The rule for names equal ignoring case runs over the archive as it will
// be, kept and new entries together: a new file where a stored entry needs
// a folder, or the other way round, is refused. A file of a stored entry's
// name, ignoring case, replaces it; a clash the archive already had stays.
TEST(GobUpdate, AddJudgesCaseClashesOverTheArchiveAsItWillBe) {
  struct Case {
    const char* what;
    Tree stored;
    Tree onDisk;
    std::vector<std::string> paths;
    std::string finding;  // "" when added
    Tree after;           // the archive's entries when added
    bool linuxOnly = false;
  };
  const std::vector<Case> cases = {
      {"a new file beneath a stored file",
       {{"README.TXT", "r"}},
       {{"readme.txt/x.txt", "x"}},
       {"readme.txt/x.txt"},
       "readme.txt/x.txt and the stored README.TXT: names equal ignoring case",
       {}},
      {"a new file where a stored folder is",
       {{"textures\\a.png", "a"}},
       {{"Textures", "t"}},
       {"Textures"},
       "Textures and the stored textures\\a.png: names equal ignoring case",
       {}},
      {"a folder's file beneath a stored file",
       {{"SUB\\X", "x"}},
       {{"sub/x/y.txt", "y"}},
       {"sub"},
       "sub\\x\\y.txt and the stored SUB\\X: names equal ignoring case",
       {}},
      {"a replacement",
       {{"README.TXT", "r"}, {"B", "b"}},
       {{"readme.txt", "new"}},
       {"readme.txt"},
       "",
       {{"README.TXT", "new"}, {"B", "b"}}},
      // Extraction writes both to one file: the stored name is kept.
      {"a replacement of a name stored with a \".\" part",
       {{"X\\.\\A.TXT", "a"}, {"B", "b"}},
       {{"x/a.txt", "new"}},
       {"x/a.txt"},
       "",
       {{"X\\.\\A.TXT", "new"}, {"B", "b"}}},
      {"a replacement of a name stored with an empty part",
       {{"b\\\\c", "c"}},
       {{"b/c", "new"}},
       {"b/c"},
       "",
       {{"b\\\\c", "new"}}},
      {"a clash the archive had",
       {{"a.txt", "a"}, {"A.TXT", "A"}},
       {{"b.txt", "b"}},
       {"b.txt"},
       "",
       {{"a.txt", "a"}, {"A.TXT", "A"}, {"b.txt", "b"}}},
      // Where both spellings exist, the one written is the file meant.
      {"the spelling as written",
       {},
       {{"a.txt", "a"}, {"A.txt", "A"}},
       {"a.txt"},
       "",
       {{"a.txt", "a"}},
       true},
      {"two paths given",
       {},
       {{"a.txt", "a"}, {"A.txt", "A"}},
       {"a.txt", "A.txt"},
       "a.txt and A.txt: names equal ignoring case",
       {},
       true},
  };
  for (const Case& c : cases) {
    if (c.linuxOnly && TargetIsWindows()) continue;
    TempFolder folder;
    for (const auto& [path, contents] : c.onDisk) WriteFile(folder / path, contents);
    const std::string earlier = BuildArchive(c.stored);
    WriteFile(folder / "X.GOB", earlier);
    std::vector<std::string> arguments = {"add", "X.GOB"};
    arguments.insert(arguments.end(), c.paths.begin(), c.paths.end());
    const RunResult run = RunGob(folder.path(), arguments);
    if (c.finding.empty()) {
      EXPECT_EQ(run.exitCode, 0) << c.what << run.errors;
      EXPECT_TRUE(ReadFile(folder / "X.GOB") == BuildArchive(c.after)) << c.what;
    } else {
      EXPECT_EQ(run.exitCode, 1) << c.what;
      EXPECT_EQ(run.errors, "gob: X.GOB: " + c.finding + Nl()) << c.what;
      EXPECT_TRUE(ReadFile(folder / "X.GOB") == earlier) << c.what;
    }
  }
}

// The same file, not rewritten: its inode and its time.
struct Stamp {
  ino_t inode;
  fs::file_time_type time;
  bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const fs::path& file) {
  struct stat status {};
  stat(file.c_str(), &status);
  return {status.st_ino, fs::last_write_time(file)};
}

// An add that would leave the archive as it was says so and leaves it
// untouched; a missing archive is still made, empty, as bundra makes one.
TEST(GobUpdate, NothingToAddLeavesTheArchiveUntouched) {
  const std::vector<std::vector<std::string>> inputs = {
      {"EMPTY"}, {"X.GOB"}, {"./X.GOB"}, {"."}, {"EMPTY", "X.GOB"}};
  for (const std::vector<std::string>& paths : inputs) {
    TempFolder folder;
    fs::create_directory(folder / "EMPTY");
    const std::string earlier = BuildArchive({{"OLD", "old"}});
    WriteFile(folder / "X.GOB", earlier);
    fs::last_write_time(folder / "X.GOB", fs::last_write_time(folder / "X.GOB") - 1h);
    const Stamp before = StampOf(folder / "X.GOB");
    std::vector<std::string> arguments = {"add", "-v", "X.GOB"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    const RunResult run = RunGob(folder.path(), arguments);
    EXPECT_EQ(run.exitCode, 1) << paths[0];
    EXPECT_EQ(run.errors, "gob: X.GOB: nothing to add" + Nl()) << paths[0];
    EXPECT_EQ(run.output, "") << paths[0];
    EXPECT_TRUE(StampOf(folder / "X.GOB") == before) << paths[0];
    EXPECT_TRUE(ReadFile(folder / "X.GOB") == earlier) << paths[0];
  }
  TempFolder folder;
  fs::create_directory(folder / "EMPTY");
  const RunResult made = RunGob(folder.path(), {"add", "NEW.GOB", "EMPTY"});
  EXPECT_EQ(made.exitCode, 0) << made.errors;
  EXPECT_TRUE(ReadFile(folder / "NEW.GOB") == BuildArchive({}));
}

// A second add started while the first holds the archive locked waits, says
// so, and then adds to the first one's result. The first holds the lock
// until its -v lines, well past a pipe's 64 KiB, are read; they are read only
// once the second has said that it waits, so the two runs overlap on every
// build, the Windows one under Wine included.
TEST(GobUpdate, ASecondAddWaitsForTheFirstAndKeepsBothUpdates) {
  TempFolder folder;
  constexpr int Files = 1000;
  std::set<std::string> expected = {"KEEP", "B.TXT"};
  for (int i = 0; i < Files; ++i) {
    const std::string leaf = std::string(90, 'N') + std::to_string(10000 + i);
    WriteFile(folder / "DIR" / leaf, "");
    expected.insert("DIR\\" + leaf);
  }
  WriteFile(folder / "B.TXT", "second");
  const std::string kept = PatternBytes(100000, 2);
  WriteFile(folder / "X.GOB", BuildArchive({{"KEEP", kept}}));

  const OverlappingRuns runs = RunOverlapping(folder.path(), {"add", "-v", "X.GOB", "DIR"},
                                              {"add", "X.GOB", "B.TXT"}, "gob: waiting for X.GOB");

  EXPECT_EQ(runs.second.errors, "gob: waiting for X.GOB" + Nl())
      << "the second run never waited for the lock";
  EXPECT_EQ(runs.first.exitCode, 0) << runs.first.errors;
  EXPECT_GT(runs.first.output.size(), 65536u);
  EXPECT_EQ(runs.second.exitCode, 0);
  const RunResult names = RunGob(folder.path(), {"list", "--null", "X.GOB"});
  std::set<std::string> found;
  for (size_t start = 0, end; (end = names.output.find('\0', start)) != std::string::npos;
       start = end + 1) {
    found.insert(names.output.substr(start, end - start));
  }
  EXPECT_TRUE(found == expected) << found.size() << " entries";
  EXPECT_TRUE(RunGob(folder.path(), {"cat", "X.GOB", "KEEP"}).output == kept);
  EXPECT_EQ(RunGob(folder.path(), {"cat", "X.GOB", "B.TXT"}).output, "second");
  EXPECT_EQ(RunGob(folder.path(), {"test", "X.GOB"}).exitCode, 0);
}

TEST(GobUpdate, TooManyEntriesIsRefusedBeforeWriting) {
  TempFolder folder;
  fs::create_directory(folder / "MANY");
  for (int i = 0; i < 8193; ++i) WriteFile(folder / "MANY" / std::to_string(i), "");
  const RunResult run = RunGob(folder.path(), {"add", "X.GOB", "MANY"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find(": more than 8192 entries"), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(folder / "X.GOB"));
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"MANY"});
}

TEST(GobUpdate, RemoveOfANameThatMatchesNothingChangesNothing) {
  TempFolder folder;
  const std::string earlier = BuildArchive({{"A", "1"}, {"B", "2"}});
  WriteFile(folder / "X.GOB", earlier);
  // Each name that selects nothing is told, in the order given.
  const RunResult run = RunGob(folder.path(), {"rm", "X.GOB", "Z9", "A", "MISSING*", "b", "Y"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors,
            GobLines({"gob: X.GOB: Z9: no such entry", "gob: X.GOB: MISSING*: no such entry",
                      "gob: X.GOB: Y: no such entry"}));
  EXPECT_TRUE(ReadFile(folder / "X.GOB") == earlier);
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"X.GOB"});

  const RunResult all = RunGob(folder.path(), {"rm", "-v", "X.GOB", "*"});
  EXPECT_EQ(all.exitCode, 0) << all.errors;
  EXPECT_EQ(all.output, GobLines({"A", "B"}));
  EXPECT_TRUE(ReadFile(folder / "X.GOB") == BuildArchive({}));
}

// Another user's files, made beforehand under every name a counter would
// give the temporary beside the archive, as anyone may in a shared folder:
// the temporary's name is drawn at random, and no rewrite is stopped.
TEST(GobUpdate, TemporaryNamesTakenBeforehandStopNoRewrite) {
  struct Case {
    const char* what;
    std::vector<std::string> gobCommand;  // empty: bundra packs the tree
    Tree archive;                         // what GOB/PACK.GOB holds after it
  };
  const std::vector<Case> cases = {
      {"bundra", {}, {{"A.TXT", "a"}}},
      {"gob add", {"add", "GOB/PACK.GOB", "A.TXT"}, {{"OLD", "old"}, {"A.TXT", "a"}}},
      {"gob remove", {"rm", "GOB/PACK.GOB", "OLD"}, {}},
  };
  constexpr int Squatted = 1000;
  for (const Case& c : cases) {
    TempFolder tree;
    WriteFile(tree / "A.TXT", "a");
    WriteFile(tree / "GOB" / "PACK.GOB", BuildArchive({{"OLD", "old"}}));
    for (int i = 1; i <= Squatted; ++i) {
      WriteFile(tree / "GOB" / ("~BUNDRA." + std::to_string(i)), "");
    }
    const std::vector<std::string> names = FolderNames(tree / "GOB");
    const RunResult run =
        c.gobCommand.empty() ? RunBundra(tree.path(), {"pack"}) : RunGob(tree.path(), c.gobCommand);
    EXPECT_EQ(run.exitCode, 0) << c.what << run.output << run.errors;
    EXPECT_TRUE(ReadFile(tree / "GOB" / "PACK.GOB") == BuildArchive(c.archive)) << c.what;
    EXPECT_EQ(FolderNames(tree / "GOB"), names) << c.what;
  }
}

TEST(GobUpdate, AnArchiveInAnotherLayoutIsWrittenInBundras) {
  TempFolder folder;
  // Index after the data, entries out of data order, one overlapping pair.
  const std::string data = "abcdef";
  WriteFile(folder / "X.GOB", ArchiveHeader(22) + Le32(0) + data + Le32(2) +
                                  IndexEntryBytes({18, 4, "SECOND"}) +
                                  IndexEntryBytes({16, 3, "FIRST"}));
  WriteFile(folder / "NEW", "new");
  ASSERT_EQ(RunGob(folder.path(), {"add", "X.GOB", "NEW"}).exitCode, 0);
  EXPECT_TRUE(ReadFile(folder / "X.GOB") ==
              BuildArchive({{"SECOND", "cdef"}, {"FIRST", "abc"}, {"NEW", "new"}}));
}

}  // namespace
