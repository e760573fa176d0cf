// gob create: a new archive by bundra's rules, the very bytes bundra writes
// for the same tree, replacing an earlier archive as bundra does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gob_support.h"

using namespace gobtools_test;

namespace {

std::string Shown(const std::vector<std::string>& arguments) {
  std::string shown;
  for (const std::string& word : arguments) shown += word + " ";
  return shown;
}

// A tree with what bundra's rules decide on: sizes about a transfer block,
// empty files and folders, folders named GOB at any depth (passed over),
// letter case, blanks and a hidden file.
void WriteGeneratedTree(const fs::path& root) {
  const std::vector<std::pair<std::string, size_t>> files = {
      {"zeta.bin", 64001},
      {"Alpha.TXT", 1},
      {"EMPTY", 0},
      {"sub/deeper/Block.dat", 64000},
      {"sub/deeper/less.dat", 63999},
      {"sub/a b c.txt", 17},
      {"sub/gob/NOT.GOB", 5},
      {"GOB/OTHER.GOB", 9},
      {".hidden", 3},
      {"Mixed/Case/FILE.x", 200000},
      {"mixed2/file.X", 12},
  };
  uint32_t seed = 1;
  for (const auto& [path, size] : files) WriteFile(root / path, PatternBytes(size, seed++));
  fs::create_directories(root / "empty folder");
}

// For ".", the archive bundra writes, byte for byte, whichever name it has.
TEST(GobCreate, WritesTheArchiveBundraWrites) {
  for (const bool generated : {false, true}) {
    TempFolder folder;
    if (generated) {
      WriteGeneratedTree(folder.path());
    } else {
      fs::copy(SAMPLE_DIR, folder.path(), fs::copy_options::recursive);
    }
    const RunResult bundra = RunBundra(folder.path(), {"tree"});
    ASSERT_EQ(bundra.exitCode, 0) << bundra.output;
    const std::string written = ReadFile(folder / "GOB" / "TREE.GOB");
    struct Run {
      std::vector<std::string> arguments;
      fs::path from;     // where gob runs
      fs::path archive;  // what it writes
    };
    // From within the tree, or from a folder beside it with -C.
    const std::vector<Run> runs = {
        {{"create", "GOB/GOB.GOB"}, folder.path(), folder / "GOB" / "GOB.GOB"},
        {{"c", "GOB/C.GOB", "."}, folder.path(), folder / "GOB" / "C.GOB"},
        {{"create", "-C", "..", "NEXT.GOB"}, folder / "GOB", folder / "GOB" / "NEXT.GOB"},
    };
    for (const Run& run : runs) {
      const RunResult made = RunGob(run.from, run.arguments);
      ASSERT_EQ(made.exitCode, 0) << Shown(run.arguments) << made.errors;
      EXPECT_EQ(made.output, "") << Shown(run.arguments);
      EXPECT_TRUE(ReadFile(run.archive) == written)
          << (generated ? "generated: " : "sample: ") << Shown(run.arguments);
    }
  }
}

struct Case {
  std::vector<std::string> arguments;
  int exitCode;
  std::string output;
  std::string errors;
  std::vector<std::pair<std::string, std::string>> stored;  // the archive's entries after
};

// What create takes, and what becomes of an archive of that name.
TEST(GobCreate, Table) {
  const std::string earlier = BuildArchive({{"OLD.TXT", "old"}});
  const std::vector<std::pair<std::string, std::string>> kept = {{"OLD.TXT", "old"}};
  const std::vector<Case> cases = {
      // The earlier entries go: the archive is made anew.
      {{"c", "-v", "A.GOB", "in"},
       0,
       GobLines({"in\\sub\\Y.TXT", "in\\X.TXT"}),
       "",
       {{"in\\sub\\Y.TXT", "y"}, {"in\\X.TXT", "x"}}},
      {{"create", "-C", "in", "A.GOB"}, 0, "", "", {{"sub\\Y.TXT", "y"}, {"X.TXT", "x"}}},
      {{"create", "-C", "in", "--exclude", "sub", "A.GOB"}, 0, "", "", {{"X.TXT", "x"}}},
      // An empty list makes an empty archive, as bundra does for an empty tree.
      {{"create", "-T", "EMPTY.LIST", "A.GOB"}, 0, "", "", {}},
      // What bundra refuses leaves the earlier archive as it was.
      {{"create", "A.GOB", "in", "NONE"},
       1,
       "",
       "gob: A.GOB: NONE: no such file or folder" + Nl(),
       kept},
      {{"create", "in"}, 2, "", "gob: in: a folder, not an archive" + Nl(), kept},
      {{"create"},
       2,
       "",
       "gob: no archive given" + Nl() + "gob: try 'gob create --help'" + Nl(),
       kept},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteFile(folder / "A.GOB", earlier);
    WriteFile(folder / "in" / "X.TXT", "x");
    WriteFile(folder / "in" / "sub" / "Y.TXT", "y");
    WriteFile(folder / "EMPTY.LIST", "");
    const std::string shown = Shown(c.arguments);
    const RunResult run = RunGob(folder.path(), c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.errors;
    EXPECT_EQ(run.output, c.output) << shown;
    EXPECT_EQ(run.errors, c.errors) << shown;
    EXPECT_TRUE(ReadFile(folder / "A.GOB") == BuildArchive(c.stored)) << shown;
  }
}

// The earlier archive's permissions stay, as bundra keeps them.
TEST(GobCreate, ReplacesAnArchiveKeepingItsMode) {
  if (TargetIsWindows()) GTEST_SKIP() << "file modes are Linux's";
  TempFolder folder;
  WriteFile(folder / "A.GOB", BuildArchive({{"OLD.TXT", "old"}}));
  chmod((folder / "A.GOB").c_str(), 0640);
  WriteFile(folder / "in" / "NEW.TXT", "new");
  const RunResult run = RunGob(folder.path(), {"create", "-C", "in", "A.GOB"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(ReadFile(folder / "A.GOB") == BuildArchive({{"NEW.TXT", "new"}}));
  struct stat status {};
  ASSERT_EQ(stat((folder / "A.GOB").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"A.GOB", "in"}));
}

}  // namespace
