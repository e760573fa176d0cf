// Entries written in another letter case meet the files and folders that are
// there, as they would on a file system that ignores case.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"
#include "unpacker_support.h"

using namespace gobtools_test;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Entries meet folders and files of any case, made by earlier entries or
// there before; what is on disk keeps its name. Lines show names as stored.
TEST(LetterCase, EntriesShareFoldersAndFiles) {
  struct Case {
    const char* what;
    Files before;
    Files entries;
    Files after;  // the archive "T.GOB" aside
  };
  const Case cases[] = {
      {"folders made by earlier entries",
       {},
       {{"3DO\\A.3DO", "a"}, {"3do\\B.3DO", "b"}, {"3Do\\sub\\C.3DO", "c"}, {"3DO\\SUB\\D", "d"}},
       {{"3DO/A.3DO", "a"}, {"3DO/B.3DO", "b"}, {"3DO/sub/C.3DO", "c"}, {"3DO/sub/D", "d"}}},
      {"files and folders there before",
       {{"3do/ky.3do", "old ky"}, {"Readme.txt", "old readme"}},
       {{"3DO\\KY.3DO", "new"}, {"3DO\\A.3DO", "a"}, {"README.TXT", "r"}},
       {{"3do/A.3DO", "a"}, {"3do/ky.3do", "new"}, {"Readme.txt", "r"}}},
      {"a \".\" part names the same folder",
       {},
       {{"A\\y", "y"}, {"A\\.\\x.txt", "1"}, {"A\\X.TXT", "2"}},
       {{"A/x.txt", "2"}, {"A/y", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const auto& [path, contents] : c.before) WriteFile(folder / path, contents);
    const std::string archive = BuildArchive(c.entries);
    WriteFile(folder / "T.GOB", archive);
    std::string lines =
        CrLfLines({"Number of files in archive: " + std::to_string(c.entries.size()), ""});
    for (const auto& [name, data] : c.entries) {
      lines +=
          CrLfLines({"Splitting into " + name + " - " + std::to_string(data.size()) + " bytes"});
    }
    const RunResult run = RunSpillet(folder.path(), {"t"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, SpilletBanner() + lines);
    Files expected = c.after;
    expected.emplace_back("T.GOB", archive);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeContents(folder.path()), expected);
  }
}

}  // namespace

namespace {

// A folder reached both by its name and through a link inside the tree is
// one folder: a file made through one name is met, in another letter case,
// through the other.
TEST(LetterCase, OneFolderUnderTwoNamesHasOneSetOfNames) {
  if (TargetIsWindows()) GTEST_SKIP() << "links are Linux-only";
  TempFolder tree;
  fs::create_directory(tree / "real");
  fs::create_directory_symlink("real", tree / "alias");
  WriteFile(tree / "T.GOB",
            BuildArchive({{"alias\\a.txt", "a"}, {"real\\x.txt", "old"}, {"alias\\X.TXT", "new"}}));
  const RunResult run = RunSpillet(tree.path(), {"t"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(TreeContents(tree / "real"),
            (std::vector<std::pair<std::string, std::string>>{{"a.txt", "a"}, {"x.txt", "new"}}));
}

}  // namespace

namespace {

// Where a name exists as written and in another letter case too, the
// spelling as written is used; a variant only stands in for a missing name.
// The same for spillet, gob extract and bundra's archive.
struct ExactCase {
  const char* what;
  std::vector<const char*> folders;  // made before the run, beneath here/
  Files files;                       // likewise
  const char* link;                  // here/Data, a link to ../outside; nullptr for none
  Files entries;
  const char* archive;  // where the archive lies, from root/
  bool fails;           // the entry's file cannot be written: a folder has the exact name
  Files after;          // here/'s files, the archive aside
};

const ExactCase ExactCases[] = {
    {"folders x.txt and X.TXT",
     {"x.txt", "X.TXT"},
     {},
     nullptr,
     {{"x.txt\\ky.3do", "k"}, {"X.TXT\\big.3do", "b"}},
     "T.GOB",
     false,
     {{"X.TXT/big.3do", "b"}, {"x.txt/ky.3do", "k"}}},
    {"folders data and Data",
     {"data", "Data"},
     {},
     nullptr,
     {{"Data\\y.txt", "y"}, {"data\\x.txt", "x"}, {"DATA\\z.txt", "z"}},
     "T.GOB",
     false,
     {{"Data/y.txt", "y"}, {"Data/z.txt", "z"}, {"data/x.txt", "x"}}},
    {"files README.TXT and readme.txt",
     {},
     {{"README.TXT", "upper"}, {"readme.txt", "lower"}},
     nullptr,
     {{"readme.txt", "new"}},
     "T.GOB",
     false,
     {{"README.TXT", "upper"}, {"readme.txt", "new"}}},
    {"the archive FZ.GOB beside a folder fz.gob",
     {"fz.gob"},
     {},
     nullptr,
     {{"fz.gob", "x"}},
     "here/FZ.GOB",
     true,
     {}},
    {"a link Data leading outside beside a folder data",
     {"data"},
     {},
     "Data",
     {{"data\\x.txt", "x"}},
     "T.GOB",
     false,
     {{"data/x.txt", "x"}}},
};

// Lays out a case beneath root/here, with root/outside beside it.
fs::path Prepare(const TempFolder& root, const ExactCase& c) {
  const fs::path here = root / "here";
  fs::create_directories(root / "outside");
  for (const char* folder : c.folders) fs::create_directories(here / folder);
  for (const auto& [path, contents] : c.files) WriteFile(here / path, contents);
  if (c.link != nullptr) fs::create_directory_symlink("../outside", here / c.link);
  return here;
}

TEST(LetterCase, TheSpellingAsWrittenWinsOverAVariant) {
  if (TargetIsWindows()) GTEST_SKIP() << "two spellings of one name cannot coexist on Windows";
  for (const ExactCase& c : ExactCases) {
    for (const char* program : {"spillet", "gob extract"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + program);
      TempFolder root;
      const fs::path here = Prepare(root, c);
      const std::string archive = BuildArchive(c.entries);
      WriteFile(root / c.archive, archive);
      const std::string argument = fs::relative(root / c.archive, here).string();
      const RunResult run = std::string(program) == "spillet" ? RunSpillet(here, {argument})
                                                              : RunGob(here, {"extract", argument});
      EXPECT_EQ(run.exitCode, c.fails ? 1 : 0) << run.output << run.errors;
      // A folder, not the archive itself.
      if (c.fails && std::string(program) == "spillet") {
        EXPECT_EQ(ReportMessage(run.output), "File access denied.");
      }
      Files after = TreeContents(here);
      std::erase(after,
                 std::pair<std::string, std::string>(fs::path(c.archive).filename(), archive));
      EXPECT_EQ(after, c.after);
      EXPECT_TRUE(fs::is_empty(root / "outside"));
    }
  }
}

// bundra's archive goes into the folder GOB and takes the name as written,
// whatever variants lie beside them.
TEST(LetterCase, BundraWritesItsArchiveUnderTheSpellingAsWritten) {
  if (TargetIsWindows()) GTEST_SKIP() << "two spellings of one name cannot coexist on Windows";
  TempFolder tree;
  WriteFile(tree / "a.txt", "a");
  fs::create_directory(tree / "gob");
  WriteFile(tree / "GOB/DATA.GOB", "old");
  WriteFile(tree / "GOB/data.gob", "other name");
  const RunResult run = RunBundra(tree.path(), {"data"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadFile(tree / "GOB/DATA.GOB"), BuildArchive({{"a.txt", "a"}}));
  EXPECT_EQ(ReadFile(tree / "GOB/data.gob"), "other name");
  EXPECT_TRUE(fs::is_empty(tree / "gob"));
}

}  // namespace
