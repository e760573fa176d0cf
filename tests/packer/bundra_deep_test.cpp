// Bundra on deep folder chains: a folder whose listing pattern would pass
// the system's path limit is reported as unlisted, never listed as another
// pattern (the folder itself, which the scan would enter without end, or a
// pattern that matches fewer names).
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

using namespace gobtools_test;

namespace {

// The longest pattern the Windows programs give the system: 259 characters.
constexpr size_t LongestPattern = 259;
// What a folder's path adds to make its pattern: "\*.*".
constexpr size_t PatternTail = 4;

// A folder path of exactly the given length, as the programs write it:
// parts of 60 characters, the last one shorter.
std::string ChainOf(size_t length) {
  constexpr size_t Part = 60;
  std::string chain(length, 'd');
  for (size_t at = Part; at < length; at += Part + 1) chain[at] = '\\';
  return chain;
}

std::string HostPathOf(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

TEST(BundraDeep, AFolderWhosePatternWouldNotFitIsReportedUnlisted) {
  // 255 is the longest folder whose pattern fits; 258 was taken for an empty
  // folder, and 259 listed itself until the stack overflowed.
  for (const size_t length : {size_t{255}, size_t{256}, size_t{258}, size_t{259}}) {
    SCOPED_TRACE("folder path of " + std::to_string(length) + " characters");
    const std::string folder = ChainOf(length);
    ASSERT_EQ(folder.size(), length);
    ASSERT_NE(folder.back(), '\\');
    TempFolder tree;
    WriteFile(tree / "a.txt", "a");
    WriteFile(tree / HostPathOf(folder) / "f", "deep");
    const RunResult run = RunBundra(tree.path(), {"x"});
    EXPECT_EQ(run.exitCode, 1);
    // Linux lists folders of any length, so the scan meets the deep file.
    if (!TargetIsWindows() || length + PatternTail <= LongestPattern) {
      EXPECT_EQ(run.output,
                BundraBanner() + "Error: Path longer than 128 characters: " + folder + "\\f\r\n");
      EXPECT_FALSE(fs::exists(tree / "GOB/X.GOB"));
    } else {
      EXPECT_EQ(run.output,
                BundraBanner() + "Skipping " + folder + ": the folder cannot be listed\r\n");
      EXPECT_FALSE(fs::exists(tree / "GOB/X.GOB"));
    }
  }
}

}  // namespace
