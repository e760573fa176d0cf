// Helpers for tests that run the built programs in temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fault_injection.h"

namespace gobtools_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& relative) const { return path_ / relative; }

 private:
  fs::path path_;
};

// Everything a descriptor gives until its end.
std::string ReadAll(int fd);

struct RunResult {
  int exitCode = -1;  // 128 + the signal for a child ended by one
  std::string output;
  int signal = 0;      // the signal that ended a child, 0 when it exited
  std::string errors;  // standard error, when RunOptions::captureErrors asked for it
};

// The programs under test: the built ones, or those named by BUNDRA_EXE and
// SPILLET_EXE; TEST_LAUNCHER (such as "wine") runs them when set.
std::string BundraPath();
std::string SpilletPath();
// gob under test: the built one, or GOB_EXE.
std::string GobPath();
// True when the programs under test are Windows programs (env TEST_TARGET=windows,
// run under Wine): there the file system decides letter case, listing order and
// what a link is, and names reach the host's disk in its own encoding.
bool TargetIsWindows();
// The host file name for a name as the programs see it (bytes of the ANSI code
// page, 1252): the same bytes on Linux; under Wine, whose host names are
// UTF-8, the UTF-8 form. Only bytes below 0x80 or from 0xA0 are supported.
std::string HostName(std::string_view programBytes);
// The module name a failure report of that program shows: its file name.
std::string ModuleFileName(const std::string& program);

// Where a program's standard output goes: a file, a pipe that is read, a
// closed descriptor, /dev/null (a character device), a pipe whose reading end
// is closed, a pipe held open and never read (writes block once it is full),
// or a descriptor of the test's own (RunOptions::outputTo), read as it likes.
enum class Output { File, Pipe, Closed, DevNull, BrokenPipe, UnreadPipe, Descriptor };

// Long enough for any run of these tests; a run still going after it hangs.
constexpr int LongestRunSeconds = 60;

// How a program runs; a limit of 0 is none. Under any limit the program's
// standard error goes to /dev/null (the loader complains under a memory limit).
struct RunOptions {
  Output output = Output::File;  // what is written to a file or a read pipe is returned
  uint64_t fileSize = 0;         // RLIMIT_FSIZE; a write past it fails as on a full disk
  uint64_t openFiles = 0;        // RLIMIT_NOFILE, standard descriptors included
  uint64_t addressSpace = 0;     // RLIMIT_AS
  int hangSeconds = 0;  // a run still going after this is killed: exit code -2; not with a pipe
  // Called with the child's process id once it is started, before it is waited for.
  std::function<void(int processId)> whileRunning = {};
  bool captureErrors = false;  // standard error is returned in RunResult::errors
  int outputTo = -1;           // with Output::Descriptor, standard output goes there
  int errorsTo = -1;           // standard error goes to this descriptor of the test's
  bool closedInput = false;    // standard input closed, as `<&-` leaves it
  int inputFrom = -1;          // standard input comes from this descriptor of the test's
  bool closedErrors = false;   // standard error closed, as `2>&-` leaves it
  // Run as any user would be: a root test process takes away root's power
  // to pass over file modes (through setpriv, when it is there).
  bool withoutFileRights = false;
};

// Waits until a condition that a held system call makes true holds (a
// process blocked in a write, waiting for a lock): false only when it never
// does within LongestRunSeconds, so that a test fails instead of hanging.
bool AwaitHeld(const std::function<bool()>& condition);
// Whether a process is blocked in a write (Linux, x86-64: system call 1).
bool BlockedInWrite(int processId);
// Whether a process waits in flock for a lock that another holds.
bool WaitsForALock(int processId);

// Runs a program in a child process in a folder; gives its exit code and output.
RunResult RunProgram(const std::string& program, const fs::path& folder,
                     const std::vector<std::string>& arguments, const RunOptions& options = {});
RunResult RunBundra(const fs::path& folder, const std::vector<std::string>& arguments,
                    const RunOptions& options = {});
RunResult RunSpillet(const fs::path& folder, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});
// gob, with its standard error captured.
RunResult RunGob(const fs::path& folder, const std::vector<std::string>& arguments,
                 RunOptions options = {});

// Two gob runs on one archive made to overlap through pipes: the first,
// which must write well past a pipe's 64 KiB on standard output, holds the
// archive's lock while its lines go unread; they are read only once the
// second has said `waiting` on standard error. whileWaiting, if any, is
// called then with the second's process id. The first's output holds all
// its lines; the second's errors all it said.
struct OverlappingRuns {
  RunResult first;
  RunResult second;
};
OverlappingRuns RunOverlapping(const fs::path& folder, const std::vector<std::string>& first,
                               const std::vector<std::string>& second, std::string_view waiting,
                               const std::function<void(int processId)>& whileWaiting = {});

// AddressSanitizer reserves terabytes of address space: no address-space limit fits it.
constexpr bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// How a job runs inside this process.
struct InProcessOptions {
  // The current folder while it runs; "" keeps it.
  fs::path folder = {};
  // Given to the layer as argv, the program's name first; when empty the layer is not started.
  std::vector<std::string> commandLine = {};
  // Where standard output goes; -1 for a fresh file, whose bytes are returned.
  int outputFd = -1;
  bool captureErrors = false;  // standard error is returned in RunResult::errors
  int outputTo = -1;           // with Output::Descriptor, standard output goes there
  int errorsTo = -1;           // standard error goes to this descriptor of the test's
};

// Starts the layer with a command line as argv gives it, the program's name first.
void StartWith(std::vector<std::string> words);

// Runs a job in this process: a program's entry (RunPacker, RunUnpacker) or
// work under RunGuarded. Gives the code it returns and what it wrote.
RunResult RunInProcess(const std::function<int()>& job, const InProcessOptions& options = {});

// One run of a fault sweep: the n-th operation of the plan's kinds is to fail.
class FaultRun {
 public:
  FaultRun(const gobtools::FaultPlan& plan, int64_t n);
  int64_t n() const { return plan_.failAt; }
  // Runs the job under the plan, cleared again after it.
  RunResult Run(const std::function<RunResult()>& job);
  // After Run: whether the job reached the n-th operation, and of which kind it was.
  bool hit() const { return hit_; }
  gobtools::Operation at() const { return at_; }

 private:
  gobtools::FaultPlan plan_;
  bool hit_ = false;
  gobtools::Operation at_ = gobtools::Operation::Open;
};

// Sweeps in the manner of SQLite's I/O-error tests: body sets up a run and
// makes it with FaultRun::Run, for n = 1, 2, ... (the plan's failAt) until a
// run ends without reaching its n; that last run, which failed nowhere, is
// judged too. Gives the number of runs that reached their n.
int64_t ForEachFault(const gobtools::FaultPlan& plan, const std::function<void(FaultRun&)>& body);

// Writes a file, creating the folders on its path.
void WriteFile(const fs::path& path, std::string_view contents);
std::string ReadFile(const fs::path& path);
// A file of the given size that takes room on the disk only for its first
// bytes (head) and its last (tail); the rest is a hole, read as zero bytes.
void WriteSparse(const fs::path& path, uint64_t size, std::string_view head = {},
                 std::string_view tail = {});
// A deterministic pattern of bytes of the given size, different per seed.
std::string PatternBytes(size_t size, uint32_t seed = 1);

// The five banner lines as the programs write them.
std::string Banner(std::string_view title);
std::string BundraBanner();
std::string SpilletBanner();

std::string Le32(uint32_t value);

// One index entry of an archive built by hand: the name field is padded with
// zero bytes to 128, or taken whole when it already has 128 bytes.
struct ArchiveEntry {
  uint32_t offset;
  uint32_t size;
  std::string nameField;
};

// "GOB " and version 20, then the index offset, then whatever follows.
std::string ArchiveHeader(uint32_t indexOffset);
std::string IndexEntryBytes(const ArchiveEntry& entry);
// An archive as bundra lays it out: header, index at 12, data in order.
std::string BuildArchive(const std::vector<std::pair<std::string, std::string>>& files);

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const fs::path& folder);

// Which entries a tree's contents show: its regular files, or every entry,
// folders as "path/" and what is neither file nor folder without contents.
enum class Entries { Files, All };
// The entries below root by relative path ("/" separated), files with their contents, sorted.
std::vector<std::pair<std::string, std::string>> TreeContents(const fs::path& root,
                                                              Entries entries = Entries::Files);

// The two kinds of failure report a run can end with.
enum class FailureKind { InOutError, OutOfMemory };

// Whether output is `before`, then the report of a failure of that kind:
// "Exception <kind> in module <module> at <8 upper-case hex digits>.\n<message>\r\n".
// The address goes to *address when given.
testing::AssertionResult IsFailureReport(const std::string& output, const std::string& before,
                                         const std::string& module, const std::string& message,
                                         FailureKind kind = FailureKind::InOutError,
                                         std::string* address = nullptr);
// The message of the report of that kind that ends output, whatever comes
// before it and whichever module it names; "" when output ends otherwise.
std::string ReportMessage(const std::string& output, FailureKind kind = FailureKind::InOutError);

}  // namespace gobtools_test
