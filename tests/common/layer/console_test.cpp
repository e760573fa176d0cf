// The layer's console and end of run, in-process: standard output is
// pointed at a file, a pipe or a terminal while a job runs under RunGuarded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "system.h"
#include "test_support.h"

using namespace gobtools;
using namespace gobtools_test;

namespace {

// Runs a job under RunGuarded in this process.
RunResult RunGuardedJob(void (*job)(), const InProcessOptions& options = {}) {
  return RunInProcess([job] { return RunGuarded(job); }, options);
}

// Reads what is waiting on a descriptor, waiting at most the given time for the first byte.
std::string ReadWaiting(int fd, int timeoutMs) {
  std::string bytes;
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, bytes.empty() ? timeoutMs : 0) > 0 && (ready.revents & POLLIN) != 0) {
    char chunk[512];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.append(chunk, got);
  }
  return bytes;
}

TEST(PutLine, WritesPiecesAndIntegersThenCrLf) {
  const RunResult run = RunGuardedJob([] {
    PutLine({"A", -5});
    PutLine();
    PutLine({"n=", 0, " ", INT32_MIN, " ", INT32_MAX});
    PutLine({std::string("\xE9\0z", 3)});
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, std::string("A-5\r\n\r\nn=0 -2147483648 2147483647\r\n\xE9\0z\r\n", 40));
}

TEST(RunGuarded, FailureReportComesLastAfterEveryLine) {
  // More than the 128-byte buffer before the failure: nothing may be lost or reordered.
  const RunResult run = RunGuardedJob([] {
    for (int32_t i = 0; i < 20; ++i) PutLine({"line ", i});
    TCheckedFile file;
    OpenExisting(file, "/nonexistent-folder-of-the-test/missing.dat");
  });
  EXPECT_EQ(run.exitCode, 1);
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line " + std::to_string(i) + "\r\n";
  EXPECT_TRUE(IsFailureReport(run.output, lines, ModuleName(), "Invalid filename."));
}

TEST(RunGuarded, ExitWithPassesLinesOnAndGivesItsCode) {
  const RunResult run = RunGuardedJob([] {
    PutLine({"before"});
    ExitWith(7);
  });
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_EQ(run.output, "before\r\n");
}

// Bytes written to standard output directly come after every text written
// before them: the console's lines and a program's own text alike.
TEST(RunGuarded, RawBytesFollowTheTextWrittenBeforeThem) {
  const RunResult run = RunGuardedJob([] {
    ResetOut();
    PutLine({"line"});
    WriteOut("text ");
    TCheckedFile output;
    CreateFresh(output, "");
    WriteExact(output, "raw", 3);
    CloseChecked(output);
    Check(PassOnOut(), Site::current());
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "line\r\ntext raw");
}

TEST(RunGuarded, OutOfMemoryIsReportedLikeAFailedOperation) {
  const RunResult run = RunGuardedJob([] { AllocateBuffer(SIZE_MAX / 2); });
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(
      IsFailureReport(run.output, "", ModuleName(), "Out of memory.", FailureKind::OutOfMemory));
}

// The far end of standard output while a job runs: the job looks at what has arrived.
// A pipe holds the bytes as soon as they are written; a terminal passes them on a moment later.
int farEnd = -1;
int arrivalWaitMs = 0;
std::string afterFirstLine;
std::string afterSecondLine;

void WriteTwoLinesAndLook() {
  PutLine({"first"});
  afterFirstLine = ReadWaiting(farEnd, arrivalWaitMs);
  PutLine({std::string(130, 'x')});
  afterSecondLine = ReadWaiting(farEnd, arrivalWaitMs);
}

TEST(Console, PipeGetsTheOutputIn128BytePieces) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  farEnd = fds[0];
  arrivalWaitMs = 0;
  const int code = RunGuardedJob(WriteTwoLinesAndLook, {.outputFd = fds[1]}).exitCode;
  close(fds[1]);
  const std::string rest = ReadWaiting(fds[0], 0);
  close(fds[0]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(afterFirstLine, "");  // a short line waits in the buffer
  EXPECT_EQ(afterSecondLine, "first\r\n" + std::string(121, 'x'));
  EXPECT_EQ(rest, std::string(9, 'x') + "\r\n");  // the rest comes at the end of the run
}

TEST(Console, TerminalGetsEachLineAtOnce) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal on this machine";
  }
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);  // bytes as they are, no CR added
  tcsetattr(terminal, TCSANOW, &raw);
  farEnd = master;
  arrivalWaitMs = 5000;
  const int code = RunGuardedJob(WriteTwoLinesAndLook, {.outputFd = terminal}).exitCode;
  close(terminal);
  close(master);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(afterFirstLine, "first\r\n");
  EXPECT_EQ(afterSecondLine, std::string(130, 'x') + "\r\n");
}

TEST(Console, FailedWriteToStandardOutputEndsWithCodeOne) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  static bool reachedEnd;
  reachedEnd = false;
  // Starting the layer turns SIGPIPE off.
  const int code = RunGuardedJob(
                       [] {
                         for (int i = 0; i < 100; ++i) PutLine({"a line that cannot be written"});
                         reachedEnd = true;
                       },
                       {.commandLine = {"prog"}, .outputFd = fds[1]})
                       .exitCode;
  close(fds[1]);
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(reachedEnd);
}

TEST(Argument, EmptyArgumentsCountAsNoneAndTheCountIgnoresTheProgramName) {
  StartWith({"/usr/bin/bundra", "", "data", "", "x"});
  EXPECT_EQ(ArgumentCount(), 2);
  EXPECT_EQ(Argument(1), "data");
  EXPECT_EQ(Argument(2), "x");
  EXPECT_EQ(Argument(3), "");
  StartWith({"bundra", ""});
  EXPECT_EQ(ArgumentCount(), 0);
  EXPECT_EQ(Argument(1), "");
}

TEST(Argument, TakesUpTo256CharactersAndRefusesLonger) {
  StartWith({"bundra", std::string(256, 'a'), std::string(257, 'b')});
  EXPECT_EQ(Argument(1), std::string(256, 'a'));
  const RunResult run = RunGuardedJob([] {
    Argument(2);
    PutLine({"not reached"});
  });
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "Error: Argument longer than 256 characters\r\n");
}

}  // namespace
