// Entries whose names lead outside the current folder are skipped with a
// line; the run goes on and ends with exit code 1, and nothing outside the
// current folder is created or changed.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"
#include "unpacker_support.h"

using namespace gobtools_test;

namespace {

TEST(UnsafeNames, SkippedAndNothingOutsideIsTouched) {
  TempFolder root;
  WriteFile(root / "X.DAT", "sentinel");
  const fs::path work = root / "work";
  fs::create_directory(work);
  std::string rootBackslashed = root.path().string();
  std::replace(rootBackslashed.begin(), rootBackslashed.end(), '/', '\\');
  const std::vector<std::string> unsafe = {
      "..\\X.DAT",
      "../X.DAT",
      "A\\..\\..\\X.DAT",
      "A\\..\\B.TXT",  // stays inside, but its ".." part is refused all the same
      "..",
      root.path().string() + "/X.DAT",
      rootBackslashed + "\\X.DAT",
      "C:X.DAT",
      "c:\\X.DAT",
  };
  std::vector<std::pair<std::string, std::string>> entries = {{"A.TXT", "a"}};
  for (const std::string& name : unsafe) entries.emplace_back(name, "evil");
  entries.emplace_back("B.TXT", "b");
  const std::string archive = BuildArchive(entries);
  WriteFile(work / "T.GOB", archive);
  const std::vector<std::string> rootBefore = FolderNames(root.path());

  const RunResult run = RunSpillet(work, {"t"});

  std::string expected = CrLfLines({"Number of files in archive: " + std::to_string(entries.size()),
                                    "", "Splitting into A.TXT - 1 bytes"});
  for (const std::string& name : unsafe) {
    expected += CrLfLines({"Skipping " + name + ": it leads outside the current folder"});
  }
  expected += CrLfLines({"Splitting into B.TXT - 1 bytes"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, SpilletBanner() + expected);
  EXPECT_EQ(FolderNames(root.path()), rootBefore);
  EXPECT_EQ(ReadFile(root / "X.DAT"), "sentinel");
  EXPECT_EQ(FolderNames(work), (std::vector<std::string>{"A.TXT", "B.TXT", "T.GOB"}));
  EXPECT_EQ(ReadFile(work / "A.TXT"), "a");
  EXPECT_EQ(ReadFile(work / "B.TXT"), "b");
}

}  // namespace
