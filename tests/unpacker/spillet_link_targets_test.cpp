// Names in the receiving folder that lead to no file of its own: links to
// files outside, broken links, devices. Wine shows a Linux link to a file
// as that file and hides a broken one, so under Wine these are refused by
// where the opened name really lies, not by what a listing shows.
#include <gtest/gtest.h>

#include "test_support.h"
#include "unpacker_support.h"

using namespace gobtools_test;

namespace {

std::string SkippingLine(const std::string& name) {
  return "Skipping " + name + ": it leads outside the current folder";
}

std::string SplittingLine(const std::string& name, size_t size) {
  return "Splitting into " + name + " - " + std::to_string(size) + " bytes";
}

TEST(SpilletLinkTargets, NeitherEmptiesNorWritesWhatLiesOutside) {
  TempFolder root;
  WriteFile(root / "outside/a", "must stay");
  fs::create_directory(root / "here");
  fs::create_symlink("../outside/a", root / "here/A.TXT");
  // A device on Windows, where a name does not make it a file in the folder;
  // an ordinary name on Linux.
  const std::string device = "NUL";
  WriteFile(root / "here/data.gob",
            BuildArchive({{"A.TXT", "x"}, {device, "lost"}, {"b.txt", "b"}}));
  const RunResult run = RunSpillet(root / "here", {"data"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output,
            SpilletBanner() +
                CrLfLines({"Number of files in archive: 3", "", SkippingLine("A.TXT"),
                           TargetIsWindows() ? SkippingLine(device) : SplittingLine(device, 4),
                           SplittingLine("b.txt", 1)}));
  EXPECT_EQ(ReadFile(root / "outside/a"), "must stay");
  EXPECT_EQ(FolderNames(root / "outside"), std::vector<std::string>{"a"});
  EXPECT_EQ(ReadFile(root / "here/b.txt"), "b");
}

TEST(SpilletLinkTargets, MakesNoFileWhereABrokenLinkPoints) {
  TempFolder root;
  fs::create_directory(root / "outside");
  fs::create_directory(root / "here");
  fs::create_symlink("../outside/new", root / "here/new");
  WriteFile(root / "here/data.gob", BuildArchive({{"new", "x"}, {"b.txt", "b"}}));
  const RunResult run = RunSpillet(root / "here", {"data"});
  EXPECT_EQ(run.exitCode, 1);
  const std::string before = SpilletBanner() + CrLfLines({"Number of files in archive: 2", ""});
  if (TargetIsWindows()) {
    // Hidden from the listing, the link is met by the opening, which refuses it.
    EXPECT_TRUE(IsFailureReport(run.output, before + CrLfLines({SplittingLine("new", 1)}),
                                ModuleFileName(SpilletPath()), "File access denied."));
  } else {
    EXPECT_EQ(run.output, before + CrLfLines({SkippingLine("new"), SplittingLine("b.txt", 1)}));
  }
  EXPECT_TRUE(FolderNames(root / "outside").empty());
}

}  // namespace
