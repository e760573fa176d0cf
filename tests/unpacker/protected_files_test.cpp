// Files spillet must not damage: a read-only file of an entry's name, the
// archive itself; and files it only reads: a read-only archive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "test_support.h"
#include "unpacker_support.h"

using namespace gobtools_test;

namespace {

const fs::perms ReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Refused even to root, whatever letter case the entry uses.
TEST(ProtectedFiles, ReadOnlyFileIsNotOverwritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"KY.3DO", "KY.3DO"},
      {"ky.3do", "KY.3DO"},
      {"3do/ky.3do", "3DO\\KY.3DO"},
  };
  for (const auto& [existing, entry] : cases) {
    SCOPED_TRACE(entry);
    TempFolder folder;
    WriteFile(folder / existing, "keep");
    fs::permissions(folder / existing, ReadOnly);
    WriteFile(folder / "T.GOB", BuildArchive({{"A.TXT", "a"}, {entry, "new"}, {"B.TXT", "b"}}));
    const RunResult run = RunSpillet(folder.path(), {"t"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(IsFailureReport(
        run.output,
        SpilletBanner() +
            CrLfLines({"Number of files in archive: 3", "", "Splitting into A.TXT - 1 bytes",
                       "Splitting into " + std::string(entry) + " - 3 bytes"}),
        ModuleFileName(SpilletPath()), "File access denied."));
    EXPECT_EQ(ReadFile(folder / existing), "keep");
    EXPECT_EQ(fs::status(folder / existing).permissions(), ReadOnly);
    EXPECT_EQ(ReadFile(folder / "A.TXT"), "a");
    EXPECT_FALSE(fs::exists(folder / "B.TXT"));
  }
}

TEST(ProtectedFiles, EntryNamedLikeTheArchiveLeavesItIntact) {
  struct Case {
    std::string onDisk;
    std::string link;  // a symbolic link to the archive, "" for none
    std::string argument;
    std::string entry;
  };
  const Case cases[] = {
      {"data.gob", "", "data", "DATA.GOB"},
      {"sub/t.gob", "", "sub\\t.gob", "SUB\\T.GOB"},
      {"real.gob", "LINK.GOB", "link", "REAL.GOB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TempFolder folder;
    const std::string archive = BuildArchive({{"A.TXT", "a"}, {c.entry, "overwritten"}});
    WriteFile(folder / c.onDisk, archive);
    if (!c.link.empty()) fs::create_symlink(c.onDisk, folder / c.link);
    const RunResult run = RunSpillet(folder.path(), {c.argument});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(IsFailureReport(
        run.output,
        SpilletBanner() +
            CrLfLines({"Number of files in archive: 2", "", "Splitting into A.TXT - 1 bytes",
                       "Splitting into " + c.entry + " - 11 bytes"}),
        ModuleFileName(SpilletPath()), "I/O error 32."));
    EXPECT_EQ(ReadFile(folder / c.onDisk), archive);
    EXPECT_EQ(ReadFile(folder / "A.TXT"), "a");
  }
}

// Root may write any file: these run without that power, so that opening the
// archive for writing fails for root as it does for any user.
RunResult RunSpilletAsAnyUser(const fs::path& folder, const std::vector<std::string>& arguments) {
  return RunSpillet(folder, arguments, {.withoutFileRights = true});
}

TEST(ProtectedFiles, ReadOnlyArchiveExtracts) {
  TempFolder folder;
  WriteFile(folder / "DATA.GOB", BuildArchive({{"A.TXT", "hello"}}));
  fs::permissions(folder / "DATA.GOB", ReadOnly);
  const RunResult run = RunSpilletAsAnyUser(folder.path(), {"data"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadFile(folder / "A.TXT"), "hello");
}

// Without root's power the opening for writing fails before any descriptor
// exists; the archive itself still answers first, as for root.
TEST(ProtectedFiles, ReadOnlyArchiveNamedByAnEntryIsTheArchiveItself) {
  if (TargetIsWindows()) GTEST_SKIP() << "Windows refuses a read-only file before one in use";
  TempFolder folder;
  const std::string archive = BuildArchive({{"A.TXT", "a"}, {"DATA.GOB", "overwritten"}});
  WriteFile(folder / "DATA.GOB", archive);
  fs::permissions(folder / "DATA.GOB", ReadOnly);
  const RunResult run = RunSpilletAsAnyUser(folder.path(), {"data"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReportMessage(run.output), "I/O error 32.");
  EXPECT_EQ(ReadFile(folder / "DATA.GOB"), archive);
}

// Only a regular file is an archive or an entry's file: a FIFO is refused,
// never waited on, and a device, whose bytes never end, is refused too.
TEST(ProtectedFiles, OnlyRegularFilesAreOpened) {
  // Windows file systems hold no FIFOs; under Wine one is an unusable device.
  if (TargetIsWindows()) GTEST_SKIP() << "no FIFOs or device links on Windows";
  const std::pair<const char*, std::function<void(const fs::path&)>> archives[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }},
      {"a link to a character device",
       [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); }},
      {"a link to an empty character device",
       [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
  };
  for (const auto& [what, make] : archives) {
    SCOPED_TRACE(what);
    TempFolder folder;
    make(folder / "DATA.GOB");
    const RunResult run = RunSpillet(folder.path(), {"data"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(IsFailureReport(run.output, SpilletBanner(), ModuleFileName(SpilletPath()),
                                "File access denied."));
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"DATA.GOB"});
  }

  TempFolder folder;
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0666), 0);
  WriteFile(folder / "T.GOB", BuildArchive({{"PIPE", "data"}}));
  const RunResult run = RunSpillet(folder.path(), {"t"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(IsFailureReport(run.output,
                              SpilletBanner() + CrLfLines({"Number of files in archive: 1", "",
                                                           "Splitting into PIPE - 4 bytes"}),
                              ModuleFileName(SpilletPath()), "File access denied."));
}

// A file with a second name, perhaps outside the folder, is replaced by a
// fresh file rather than written through; the checks before keep their order.
TEST(ProtectedFiles, HardLinkedFileIsReplacedNotWrittenThrough) {
  TempFolder root;
  WriteFile(root / "outside/victim", "must stay");
  WriteFile(root / "here/T.GOB", BuildArchive({{"KY.3DO", "new"}}));
  fs::create_hard_link(root / "outside/victim", root / "here/ky.3do");
  RunResult run = RunSpillet(root / "here", {"t"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadFile(root / "outside/victim"), "must stay");
  EXPECT_EQ(ReadFile(root / "here/ky.3do"), "new");
  EXPECT_EQ(fs::hard_link_count(root / "here/ky.3do"), 1u);

  // A read-only file is refused before its link count is looked at.
  fs::create_hard_link(root / "outside/victim", root / "here/locked");
  fs::permissions(root / "outside/victim", ReadOnly);
  WriteFile(root / "here/T.GOB", BuildArchive({{"LOCKED", "new"}}));
  run = RunSpillet(root / "here", {"t"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReportMessage(run.output), "File access denied.");
  EXPECT_EQ(ReadFile(root / "outside/victim"), "must stay");

  // The archive itself comes first, whatever its link count.
  const std::string archive = BuildArchive({{"T.GOB", "overwritten"}});
  WriteFile(root / "here/T.GOB", archive);
  fs::create_hard_link(root / "here/T.GOB", root / "outside/archive-copy");
  run = RunSpillet(root / "here", {"t"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReportMessage(run.output), "I/O error 32.");
  EXPECT_EQ(ReadFile(root / "here/T.GOB"), archive);
}

}  // namespace
