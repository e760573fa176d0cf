// Faults as a user meets them, on the built programs: a full disk, standard
// output closed or a broken pipe, memory exhausted; and, in-process, a file
// that changes between the scan and the copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

#include "fault_injection.h"
#include "packer.h"
#include "system.h"
#include "test_support.h"
#include "unpacker.h"

using namespace gobtools;
using namespace gobtools_test;

namespace {

const std::string EarlierArchive = "an earlier archive that must survive";

// A tree of files of the given size below folder, and an earlier archive in GOB.
void MakeTree(const fs::path& folder, int files, size_t size) {
  for (int i = 0; i < files; ++i) {
    WriteFile(folder / ("FILE" + std::to_string(i) + ".BIN"), PatternBytes(size, i));
  }
  WriteFile(folder / "GOB/PACK.GOB", EarlierArchive);
}

// Bundra failed and left GOB as it was.
void ExpectBundraLostNothing(const fs::path& tree, const RunResult& run) {
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"PACK.GOB"});
  EXPECT_EQ(ReadFile(tree / "GOB/PACK.GOB"), EarlierArchive);
}

// The output ends with the report of a full disk.
bool EndsWithDiskFull(const std::string& output) {
  // A write cut short at the limit, or one refused outright.
  const std::string message = ReportMessage(output);
  return message == "Disk full." || message == "I/O error 112.";
}

// A run that never ends fails instead of holding the suite.
RunOptions Watched(RunOptions options) {
  options.hangSeconds = LongestRunSeconds;
  return options;
}

TEST(RealFaults, FullDiskByFileSizeLimit) {
  constexpr uint64_t Limit = 150000;
  TempFolder tree;
  MakeTree(tree.path(), 3, 100000);
  const RunResult packed = RunBundra(tree.path(), {"pack"}, Watched({.fileSize = Limit}));
  ExpectBundraLostNothing(tree.path(), packed);
  EXPECT_TRUE(EndsWithDiskFull(packed.output)) << packed.output;

  TempFolder out;
  const std::string first = PatternBytes(100000, 1);
  const std::string second = PatternBytes(200000, 2);  // the limit is per file
  const std::string archive = BuildArchive({{"A.BIN", first}, {"SUB\\B.BIN", second}});
  WriteFile(out / "DATA.GOB", archive);
  const RunResult unpacked = RunSpillet(out.path(), {"data"}, Watched({.fileSize = Limit}));
  EXPECT_EQ(unpacked.exitCode, 1);
  EXPECT_TRUE(EndsWithDiskFull(unpacked.output)) << unpacked.output;
  EXPECT_EQ(ReadFile(out / "DATA.GOB"), archive);
  EXPECT_EQ(ReadFile(out / "A.BIN"), first);
  const std::string partial = ReadFile(out / "SUB/B.BIN");
  EXPECT_EQ(partial, second.substr(0, partial.size()));
}

TEST(RealFaults, FullDiskOnASmallFileSystem) {
  TempFolder mountPoint;
  if (mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here; the file-size limit stands in for it";
  }
  struct Unmount {
    const fs::path& path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{mountPoint.path()};

  // The files fit; the archive of them does not.
  const fs::path tree = mountPoint / "tree";
  MakeTree(tree, 3, 60000);
  const RunResult packed = RunBundra(tree, {"pack"}, Watched({}));
  ExpectBundraLostNothing(tree, packed);
  EXPECT_TRUE(EndsWithDiskFull(packed.output)) << packed.output;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadFile(tree / ("FILE" + std::to_string(i) + ".BIN")), PatternBytes(60000, i));
  }
}

TEST(RealFaults, StandardOutputClosedOrBrokenEndsWithExitCodeOne) {
  for (const Output output : {Output::Closed, Output::BrokenPipe}) {
    TempFolder tree;
    MakeTree(tree.path(), 20, 10);
    const RunResult packed = RunBundra(tree.path(), {"pack"}, Watched({.output = output}));
    ExpectBundraLostNothing(tree.path(), packed);

    TempFolder out;
    const std::string archive = BuildArchive({{"A.TXT", "hello"}});
    WriteFile(out / "DATA.GOB", archive);
    const RunResult unpacked = RunSpillet(out.path(), {"data"}, Watched({.output = output}));
    EXPECT_EQ(unpacked.exitCode, 1);
    EXPECT_EQ(ReadFile(out / "DATA.GOB"), archive);
  }
}

// A standard descriptor closed at the start is never the number of a file
// the run opens: no line reaches an archive or an entry's file, and each
// program ends as it does when writing to that descriptor fails.
TEST(RealFaults, ClosedStandardDescriptorsNeverReachAFile) {
  struct Closed {
    const char* what;
    RunOptions options;
  };
  const Closed closings[] = {
      {"standard input", {.closedInput = true}},
      {"standard output", {.output = Output::Closed}},
      {"standard error", {.closedErrors = true}},
  };
  for (const Closed& closed : closings) {
    SCOPED_TRACE(closed.what);
    const bool linesFail = closed.options.output == Output::Closed;
    const RunOptions options = Watched(closed.options);

    TempFolder tree;
    MakeTree(tree.path(), 3, 100);
    const RunResult packed = RunBundra(tree.path(), {"pack"}, options);
    if (linesFail) {
      ExpectBundraLostNothing(tree.path(), packed);
    } else {
      EXPECT_EQ(packed.exitCode, 0) << packed.output;
      TempFolder same;
      MakeTree(same.path(), 3, 100);
      ASSERT_EQ(RunBundra(same.path(), {"pack"}).exitCode, 0);
      EXPECT_EQ(ReadFile(tree / "GOB/PACK.GOB"), ReadFile(same / "GOB/PACK.GOB"));
    }

    TempFolder out;
    const std::string archive = BuildArchive({{"A.TXT", "hello"}});
    WriteFile(out / "DATA.GOB", archive);
    const RunResult unpacked = RunSpillet(out.path(), {"data"}, options);
    EXPECT_EQ(unpacked.exitCode, linesFail ? 1 : 0);
    EXPECT_EQ(ReadFile(out / "DATA.GOB"), archive);
    if (!linesFail) {
      EXPECT_EQ(ReadFile(out / "A.TXT"), "hello");
    }

    // gob add -v: its lines would have gone into the temporary archive.
    TempFolder added;
    WriteFile(added / "DATA.GOB", archive);
    WriteFile(added / "new/B.TXT", "bee");
    const RunResult add =
        RunProgram(GobPath(), added.path(), {"add", "-v", "DATA.GOB", "new"}, options);
    if (linesFail) {
      EXPECT_EQ(add.exitCode, 1);
      EXPECT_EQ(ReadFile(added / "DATA.GOB"), archive);
    } else {
      EXPECT_EQ(add.exitCode, 0);
      EXPECT_EQ(ReadFile(added / "DATA.GOB"),
                BuildArchive({{"A.TXT", "hello"}, {"new\\B.TXT", "bee"}}));
    }
  }
}

// Runs the program under address-space limits rising from where it cannot
// even be loaded to where it completes. Every run that started must either
// complete or end with "Out of memory." and exit code 1: never crash.
// Returns how many runs reported "Out of memory.".
int RunUnderRisingMemoryLimits(const std::function<RunResult(uint64_t)>& run,
                               const std::function<void(const RunResult&)>& expectComplete) {
  constexpr uint64_t Start = 2 << 20;
  constexpr uint64_t Coarse = 64 << 10;
  constexpr uint64_t Fine = 4 << 10;
  constexpr uint64_t Ceiling = 512 << 20;
  uint64_t enough = Start;
  while (enough < Ceiling && run(enough).exitCode != 0) enough += Coarse;
  EXPECT_LT(enough, Ceiling) << "never completes";
  int outOfMemory = 0;
  int runs = 0;
  for (uint64_t limit = enough > (1 << 20) ? enough - (1 << 20) : 0; limit <= enough;
       limit += Fine) {
    const RunResult result = run(limit);
    ++runs;
    const std::string context = "limit " + std::to_string(limit) + "\n" + result.output;
    if (result.exitCode == 127) {
      EXPECT_EQ(result.output, "") << context;  // the loader could not map the program
    } else if (result.exitCode == 1) {
      EXPECT_EQ(ReportMessage(result.output, FailureKind::OutOfMemory), "Out of memory.")
          << context;
      ++outOfMemory;
    } else {
      EXPECT_EQ(result.exitCode, 0) << context;
      expectComplete(result);
    }
  }
  std::cout << "[ memory  ] " << runs << " limits, " << outOfMemory << " runs out of memory\n";
  return outOfMemory;
}

TEST(RealFaults, MemoryExhaustedGivesOutOfMemory) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory needs terabytes";
  TempFolder tree;
  WriteFile(tree / "A.TXT", "hello");
  WriteFile(tree / "SUB/B.BIN", PatternBytes(70000));
  const std::string complete =
      BuildArchive({{"A.TXT", "hello"}, {"SUB\\B.BIN", PatternBytes(70000)}});
  const int packReports = RunUnderRisingMemoryLimits(
      [&tree](uint64_t limit) {
        return RunBundra(tree.path(), {"pack"}, Watched({.addressSpace = limit}));
      },
      [&tree, &complete](const RunResult&) {
        EXPECT_EQ(ReadFile(tree / "GOB/PACK.GOB"), complete);
      });
  EXPECT_GT(packReports, 0);

  TempFolder out;
  WriteFile(out / "DATA.GOB", complete);
  const int unpackReports = RunUnderRisingMemoryLimits(
      [&out](uint64_t limit) {
        return RunSpillet(out.path(), {"data"}, Watched({.addressSpace = limit}));
      },
      [&out](const RunResult&) { EXPECT_EQ(ReadFile(out / "SUB/B.BIN"), PatternBytes(70000)); });
  EXPECT_GT(unpackReports, 0);
  EXPECT_EQ(ReadFile(out / "DATA.GOB"), complete);
}

int raisedSignal = 0;

// An interruption at a chosen point of the run, not at a chosen time: in a
// child process, bundra runs in-process and the fault seam's hook raises the
// signal just before the source's opening, with lines still buffered.
TEST(RealFaults, InterruptedBundraWritesOutItsBufferedLines) {
  for (const int interruption : {SIGINT, SIGTERM, SIGHUP}) {
    TempFolder tree;
    MakeTree(tree.path(), 1, 10);
    const fs::path log = tree / "log";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(out, STDOUT_FILENO);
      if (chdir(tree.path().c_str()) != 0) _exit(126);
      raisedSignal = interruption;
      // The first opening makes the temporary; the second is the source's.
      SetFaultPlan({static_cast<uint32_t>(Operation::Open), 2, 0, [] { raise(raisedSignal); }});
      StartWith({"bundra", "pack"});
      RunPacker();
      _exit(125);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == interruption) << status;
    // Whole lines, the last one included; the file would otherwise stop at
    // 128 bytes, in the middle of the banner.
    EXPECT_EQ(ReadFile(log), BundraBanner() + "Adding FILE0.BIN...\r\n") << interruption;
    EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"PACK.GOB"}) << interruption;
    EXPECT_EQ(ReadFile(tree / "GOB/PACK.GOB"), EarlierArchive);
  }
}

// A file-size limit, as a shell sets it: the write that passes it fails as
// on a full disk, instead of the limit's signal killing the program.
TEST(RealFaults, FileSizeLimitEndsTheRunLikeAFullDisk) {
  TempFolder tree;
  MakeTree(tree.path(), 2, 300000);
  RunResult run = RunBundra(tree.path(), {"pack"}, {.fileSize = 200000});
  ExpectBundraLostNothing(tree.path(), run);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(ReportMessage(run.output), "Disk full.");

  TempFolder out;
  WriteFile(out / "DATA.GOB", BuildArchive({{"BIG.BIN", PatternBytes(300000, 1)}}));
  run = RunSpillet(out.path(), {"data"}, {.fileSize = 200000});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(ReportMessage(run.output), "Disk full.");
}

TEST(RealFaults, InterruptedBundraLeavesOnlyTheEarlierArchive) {
  for (const int interruption : {SIGINT, SIGTERM, SIGHUP}) {
    TempFolder tree;
    // More than a pipe holds of "Adding" lines: with nobody reading, bundra
    // blocks in the middle of its copy, its new archive written in part.
    MakeTree(tree.path(), 0, 0);
    const std::string longName(110, 'N');
    for (int i = 0; i < 600; ++i) WriteFile(tree / (longName + std::to_string(i)), "x");
    bool blockedInCopy = false;
    const auto interrupt = [&](int child) {
      blockedInCopy = AwaitHeld([child] { return BlockedInWrite(child); });
      kill(child, interruption);
    };
    const RunResult run = RunBundra(
        tree.path(), {"pack"}, Watched({.output = Output::UnreadPipe, .whileRunning = interrupt}));
    EXPECT_TRUE(blockedInCopy);
    EXPECT_EQ(run.signal, interruption);
    EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"PACK.GOB"}) << interruption;
    EXPECT_EQ(ReadFile(tree / "GOB/PACK.GOB"), EarlierArchive);
  }
}

// What happens to the middle file between the scan and the copy.
fs::path changing;
void Shrink() {
  fs::resize_file(changing, 1000);
}
void Vanish() {
  fs::remove(changing);
}
void Grow() {
  WriteFile(changing, PatternBytes(70000, 2) + "more");
}

TEST(RealFaults, FileChangesBetweenScanAndCopy) {
  struct Case {
    const char* what;
    void (*change)();
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {"shrinks", Shrink, 1, "Read beyond end of file."},
      {"vanishes", Vanish, 1, "File not found."},
      {"grows", Grow, 0, ""},  // the size scanned is what is packed
  };
  for (const Case& c : cases) {
    TempFolder tree;
    WriteFile(tree / "A.TXT", "first");
    WriteFile(tree / "B.BIN", PatternBytes(70000, 2));
    WriteFile(tree / "C.TXT", "last");
    WriteFile(tree / "GOB/PACK.GOB", EarlierArchive);
    changing = tree / "B.BIN";
    // The first opening is the archive's, after the scan and before any copy.
    SetFaultPlan({static_cast<uint32_t>(Operation::Open), 1, 0, c.change});
    const RunResult run =
        RunInProcess(RunPacker, {.folder = tree.path(), .commandLine = {"bundra", "pack"}});
    ClearFaultPlan();
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
    EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"PACK.GOB"}) << c.what;
    if (c.exitCode == 0) {
      EXPECT_EQ(
          ReadFile(tree / "GOB/PACK.GOB"),
          BuildArchive({{"A.TXT", "first"}, {"B.BIN", PatternBytes(70000, 2)}, {"C.TXT", "last"}}));
    } else {
      EXPECT_EQ(ReportMessage(run.output), c.message) << c.what << "\n" << run.output;
      EXPECT_EQ(ReadFile(tree / "GOB/PACK.GOB"), EarlierArchive) << c.what;
    }
  }
}

}  // namespace
