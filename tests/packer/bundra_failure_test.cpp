// Bundra's refusals and failures end to end: what it will not pack, what
// happens when a file operation fails, and that an earlier archive of the
// same name survives every one of them byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "test_support.h"

using namespace gobtools_test;

namespace {

constexpr uint64_t TwoTo31 = uint64_t{1} << 31;
// Big enough for every archive these tests mean to be written, far below what a
// faulty run would write for the sparse files: such a run fails instead of filling the disk.
constexpr uint64_t FileLimit = 1 << 20;
// A "disk" of 100 KiB for the failures while copying.
constexpr uint64_t DiskLimit = 102400;

const std::string EarlierArchive = BuildArchive({{"OLD.TXT", "the earlier archive"}});

// A tree with an archive GOB/X.GOB from an earlier run.
struct TreeWithArchive {
  TempFolder tree;
  TreeWithArchive() { WriteFile(tree / "GOB/X.GOB", EarlierArchive); }
  // The earlier archive is unchanged and GOB holds what it held before: no temporary file.
  void ExpectEarlierArchiveAlone(const std::vector<std::string>& before = {"X.GOB"}) const {
    EXPECT_EQ(ReadFile(tree / "GOB/X.GOB"), EarlierArchive);
    EXPECT_EQ(FolderNames(tree / "GOB"), before);
  }
};

TEST(BundraRefuses, WhatTheArchiveCannotHoldBeforeWritingAnything) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string line;
  };
  const std::string folder(100, 'd');
  const std::string file(28, 'f');
  const Case cases[] = {
      {"path of 129 characters", [&](const fs::path& t) { WriteFile(t / folder / file, "x"); },
       "Error: Path longer than 128 characters: " + folder + "\\" + file},
      {"backslash in a file name", [](const fs::path& t) { WriteFile(t / "sub/a\\b.txt", "x"); },
       "Error: Backslash in a file or folder name: sub\\a\\b.txt"},
      {"backslash in a folder name", [](const fs::path& t) { WriteFile(t / "x\\y/f", "x"); },
       "Error: Backslash in a file or folder name: x\\y"},
      {"file of 2^31 bytes", [](const fs::path& t) { WriteSparse(t / "big", TwoTo31); },
       "Error: File of 2 GB or more: big"},
      // Its low 32 bits are 0: the size must not be taken from them alone.
      {"file of 2^32 bytes", [](const fs::path& t) { WriteSparse(t / "huge", 2 * TwoTo31); },
       "Error: File of 2 GB or more: huge"},
      {"data past 2^31 - 1",
       [](const fs::path& t) {
         WriteSparse(t / "part1", TwoTo31 - 4096);
         WriteSparse(t / "part2", TwoTo31 - 4096);
       },
       "Error: Archive would pass 2147483647 bytes: part2"},
      // The archive of "a" alone fits; one more index entry of 136 bytes does not.
      {"index entries past 2^31 - 1",
       [](const fs::path& t) {
         WriteSparse(t / "a", 2147483400);
         WriteFile(t / "b", "");
       },
       "Error: Archive would pass 2147483647 bytes: b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeWithArchive setup;
    c.make(setup.tree.path());
    const RunResult run = RunBundra(setup.tree.path(), {"x"}, {.fileSize = FileLimit});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, BundraBanner() + c.line + "\r\n");
    setup.ExpectEarlierArchiveAlone();
  }
}

// Legal on Linux, impossible on Windows (wildcards), or skipped by every
// reader as leading outside: refused while scanning, as a backslash is,
// where copying every earlier file would only end in a failure.
TEST(BundraRefuses, WildcardsAndNamesEveryReaderSkipsBeforeWritingAnything) {
  if (TargetIsWindows()) GTEST_SKIP() << "Wine shows such Linux names in other characters";
  const std::string wildcard = "Error: Wildcard in a file or folder name: ";
  const std::string unsafe = "Error: Name that no archive can hold safely: ";
  const std::pair<const char*, std::string> cases[] = {
      {"b?", wildcard + "b?"},
      {"c*.txt", wildcard + "c*.txt"},
      {"q?/f", wildcard + "q?"},
      {"sub/x*y/f", wildcard + "sub\\x*y"},
      {"...", unsafe + "..."},
      {".. ", unsafe + ".. "},  // Windows drops trailing dots and blanks
      {"x:y", unsafe + "x:y"},
      {"C:drive", unsafe + "C:drive"},
      {"sub/.../f", unsafe + "sub\\...\\f"},
  };
  for (const auto& [made, line] : cases) {
    SCOPED_TRACE(made);
    TreeWithArchive setup;
    WriteFile(setup.tree / "a", "first");
    WriteFile(setup.tree / made, "second");
    const RunResult run = RunBundra(setup.tree.path(), {"x"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, BundraBanner() + line + "\r\n");
    setup.ExpectEarlierArchiveAlone();
  }
}

// Legal on Linux, impossible on Windows, for which the archive is made:
// unpacked there, one file would take the other's place. Folders that
// differ only in case are merged without loss and packed.
TEST(BundraRefuses, NamesEqualIgnoringCaseBeforeWritingAnything) {
  if (TargetIsWindows()) GTEST_SKIP() << "Windows holds no names equal ignoring case";
  struct Case {
    std::vector<const char*> files;
    std::string line;  // "" when the tree is packed
  };
  const Case cases[] = {
      {{"A.txt", "a.txt"}, "Error: Names equal ignoring case: A.txt and a.txt"},
      {{"sub/X", "SUB/x"}, "Error: Names equal ignoring case: SUB\\x and sub\\X"},
      {{"a", "A/b"}, "Error: Names equal ignoring case: A\\b and a"},
      {{"Data/one", "data/two"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0]);
    TreeWithArchive setup;
    for (const char* file : c.files) WriteFile(setup.tree / file, file);
    const RunResult run = RunBundra(setup.tree.path(), {"x"});
    if (c.line.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.output;
      EXPECT_EQ(ReadFile(setup.tree / "GOB/X.GOB"),
                BuildArchive({{"Data\\one", "Data/one"}, {"data\\two", "data/two"}}));
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, BundraBanner() + c.line + "\r\n");
    setup.ExpectEarlierArchiveAlone();
  }
}

TEST(BundraFails, WhenTheArchiveCannotBeCreatedLeavingTheEarlierOneIntact) {
  struct Case {
    const char* what;
    const char* argument;
    std::function<void(const fs::path&)> make;
    std::string message;
  };
  const Case cases[] = {
      // Refused even for root, who could write the file otherwise.
      {"read-only archive", "x",
       [](const fs::path& t) { fs::permissions(t / "GOB/X.GOB", fs::perms::owner_read); },
       "File access denied."},
      {"folder in its place", "y", [](const fs::path& t) { fs::create_directory(t / "GOB/Y.GOB"); },
       "File access denied."},
      {"folder below GOB missing", "sub\\x", [](const fs::path&) {}, "Invalid filename."},
      {"wildcard in the name", "x*", [](const fs::path&) {}, "I/O error 123."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeWithArchive setup;
    WriteFile(setup.tree / "A.TXT", "a");
    c.make(setup.tree.path());
    const std::vector<std::string> before = FolderNames(setup.tree / "GOB");
    const RunResult run = RunBundra(setup.tree.path(), {c.argument});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        IsFailureReport(run.output, BundraBanner(), ModuleFileName(BundraPath()), c.message));
    setup.ExpectEarlierArchiveAlone(before);
  }
}

TEST(BundraFails, WhileCopyingLeavingTheEarlierArchiveAndNoTemporary) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string lines;
    std::string message;
  };
  const Case cases[] = {
      // 288 bytes of header and index, then "a" up to the limit: full when "b" comes.
      {"disk full between writes",
       [](const fs::path& t) {
         WriteFile(t / "a", PatternBytes(DiskLimit - 288, 1));
         WriteFile(t / "b", "1");
       },
       // Wine reports the file-size limit standing in for a full disk as a general
       // failure; a full disk on Windows gives 112.
       "Adding a...\r\nAdding b...\r\n", TargetIsWindows() ? "I/O error 31." : "I/O error 112."},
      {"disk full within a write",
       [](const fs::path& t) { WriteFile(t / "a", PatternBytes(200000, 1)); }, "Adding a...\r\n",
       "Disk full."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeWithArchive setup;
    c.make(setup.tree.path());
    const RunResult run = RunBundra(setup.tree.path(), {"x"}, {.fileSize = DiskLimit});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(IsFailureReport(run.output, BundraBanner() + c.lines, ModuleFileName(BundraPath()),
                                c.message));
    setup.ExpectEarlierArchiveAlone();
  }
}

TEST(BundraFails, WhenNoFileCanBeOpenedBesideTheArchive) {
  // A limit on open descriptors is Linux's; Wine cannot even start under this one.
  if (TargetIsWindows()) GTEST_SKIP() << "descriptor limits are Linux-only";
  // Standard input, output and error, and the archive: no room for a source.
  TreeWithArchive setup;
  WriteFile(setup.tree / "A.TXT", "a");
  const RunResult run = RunBundra(setup.tree.path(), {"x"}, {.openFiles = 4});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(IsFailureReport(run.output, BundraBanner() + "Adding A.TXT...\r\n",
                              ModuleFileName(BundraPath()), "Too many open files."));
  setup.ExpectEarlierArchiveAlone();
}

TEST(BundraFails, ReportComesLastWithExitCodeOne) {
  TempFolder tree;
  WriteFile(tree / "A.TXT", "x");
  // A target in a folder below GOB that nothing creates.
  const RunResult run = RunBundra(tree.path(), {"sub\\x"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(IsFailureReport(run.output, BundraBanner(), ModuleFileName(BundraPath()),
                              "Invalid filename."));
}

TEST(BundraFails, TargetThatCannotBeAFileNameFailsAfterTheScan) {
  TempFolder tree;
  WriteFile(tree / "A.TXT", "x");
  const RunResult run = RunBundra(tree.path(), {"what?"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(
      IsFailureReport(run.output, BundraBanner(), ModuleFileName(BundraPath()), "I/O error 123."));
  EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{});
}

TEST(BundraFails, FileNamedGobAtTheTopLeavesNoFolderForTheArchive) {
  TempFolder tree;
  WriteFile(tree / "GOB", "a file");
  const RunResult run = RunBundra(tree.path(), {"x"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(IsFailureReport(run.output, BundraBanner(), ModuleFileName(BundraPath()),
                              "Invalid filename."));
  EXPECT_EQ(ReadFile(tree / "GOB"), "a file");
  EXPECT_EQ(FolderNames(tree.path()), std::vector<std::string>{"GOB"});
}

TEST(BundraReport, NamesTheProgramAndAStableAddressPerFailureSite) {
  TempFolder tree;
  WriteFile(tree / "A.TXT", "x");
  const auto addressOf = [&tree](const std::string& program, const std::string& argument,
                                 const std::string& lines, const std::string& message,
                                 const RunOptions& options = {}) {
    const RunResult run = RunProgram(program, tree.path(), {argument}, options);
    std::string address;
    EXPECT_TRUE(IsFailureReport(run.output, BundraBanner() + lines, ModuleFileName(program),
                                message, FailureKind::InOutError, &address));
    return address;
  };
  const std::string creating = addressOf(BundraPath(), "sub\\x", "", "Invalid filename.");
  EXPECT_EQ(addressOf(BundraPath(), "sub\\x", "", "Invalid filename."), creating);
  // The same site whatever fails there.
  EXPECT_EQ(addressOf(BundraPath(), "x?", "", "I/O error 123."), creating);
  // Another site: the opening of a source, with no descriptor left for it
  // (a limit Wine cannot start under, nor the sanitizers' own checks).
  if (!TargetIsWindows() && !UnderAddressSanitizer()) {
    const auto opening = [&] {
      return addressOf(BundraPath(), "x", "Adding A.TXT...\r\n", "Too many open files.",
                       {.openFiles = 4});
    };
    const std::string first = opening();
    EXPECT_EQ(opening(), first);
    EXPECT_NE(first, creating);
  }

  // The module is the running program's own file name, whatever it is called.
  TempFolder elsewhere;
  const fs::path renamed = elsewhere / ("my-packer" + fs::path(BundraPath()).extension().string());
  fs::copy_file(BundraPath(), renamed);
  EXPECT_EQ(addressOf(renamed.string(), "sub\\x", "", "Invalid filename."), creating);
}

}  // namespace
