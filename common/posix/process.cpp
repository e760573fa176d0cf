// The process on a POSIX host: its arguments, its signals, standard output
// and its own file name.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "error_codes.h"
#include "posix.h"

namespace gobtools::posix {

namespace {

constexpr std::array<int, 3> Interruptions = {SIGINT, SIGTERM, SIGHUP};

// The file an interruption removes, kept in plain memory: a signal handler
// may read nothing else.
constexpr size_t MaxRemovedPath = 4096;
std::array<char, MaxRemovedPath> removedPath{};
volatile sig_atomic_t removalPending = 0;

// While interruptions are held, one that comes is noted here and taken at
// the release: a flag in plain memory costs no system call, where a signal
// mask would cost two for every file a run makes.
volatile sig_atomic_t interruptionsHeld = 0;
volatile sig_atomic_t heldInterruption = 0;  // the signal that came meanwhile, 0 for none

// Standard input, output and error that were closed when the process started.
std::array<bool, 3> closedAtStart{};

// The exit code of a program that cannot make its standard descriptors safe.
constexpr int UnsafeStart = 2;

// A standard descriptor closed at the start would be the number of the next
// file opened, and its lines would go into that file (an archive, say). Each
// is taken by /dev/null, opened the other way round (input for writing,
// output for reading) so that using it still fails as on a closed one.
bool OccupyClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOFOLLOW);
    struct stat status {};
    const bool isNull = opened == fd && fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
                        status.st_rdev == makedev(1, 3);
    if (!isNull) return false;
    closedAtStart[static_cast<size_t>(fd)] = true;
  }
  return true;
}

// The console's buffer and fill count, for the lines not yet written.
const char* pendingOutput = nullptr;
const volatile sig_atomic_t* pendingFill = nullptr;

// A run interrupted by a signal writes out the lines it still holds, so that
// a log ends with whole lines, and removes its unfinished temporary, so that
// only the earlier archive remains; then it ends as the signal would. Only
// async-signal-safe calls.
void EndInterrupted(int signalNumber) {
  if (interruptionsHeld != 0) {
    if (heldInterruption == 0) heldInterruption = signalNumber;
    return;
  }
  if (pendingOutput != nullptr && pendingFill != nullptr) {
    WriteAll(STDOUT_FILENO, pendingOutput, static_cast<size_t>(*pendingFill));
  }
  if (removalPending != 0) unlink(removedPath.data());
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

}  // namespace gobtools::posix

namespace gobtools::platform {

using namespace posix;

// Whether the process started with this signal ignored, as nohup leaves it.
bool StartedIgnoring(int signalNumber) {
  struct sigaction current {};
  sigaction(signalNumber, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

std::vector<std::string> StartProcess(int argc, char** argv, bool closedPipeInterrupts) {
  if (!OccupyClosedStandardDescriptors()) {
    constexpr char Refusal[] = "a closed standard descriptor cannot be taken by /dev/null\n";
    [[maybe_unused]] const ssize_t put = write(STDERR_FILENO, Refusal, sizeof Refusal - 1);
    _exit(UnsafeStart);
  }
  for (const int interruption : Interruptions) {
    if (!StartedIgnoring(interruption)) signal(interruption, EndInterrupted);
  }
  // A write past a file-size limit fails instead of killing the process, and
  // so does a write to a closed pipe unless that interrupts: the run then
  // ends with its report.
  const bool pipeInterrupts = closedPipeInterrupts && !StartedIgnoring(SIGPIPE);
  signal(SIGPIPE, pipeInterrupts ? EndInterrupted : SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    // An empty argument counts as none, as "" does on a Windows command line.
    if (i == 0 || argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  }
  return arguments;
}

void HoldInterruptions() {
  interruptionsHeld = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ReleaseInterruptions() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  interruptionsHeld = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (const int held = heldInterruption; held != 0) EndInterrupted(held);
}

void SetRemovedOnInterruption(const std::string& path) {
  removalPending = 0;
  if (path.empty() || path.size() >= removedPath.size()) return;
  std::copy(path.begin(), path.end(), removedPath.begin());
  removedPath[path.size()] = '\0';
  removalPending = 1;
}

void SetWrittenOnInterruption(const char* buffer, const volatile sig_atomic_t* fill) {
  pendingOutput = buffer;
  pendingFill = fill;
}

int32_t ConsoleOpen(bool& immediate) {
  if (closedAtStart[STDOUT_FILENO]) return CodeOf(EBADF);
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0) return CodeOf(errno);
  immediate = S_ISCHR(status.st_mode);
  return 0;
}

int32_t ConsoleWrite(const char* data, size_t size) {
  const int error = WriteAll(STDOUT_FILENO, data, size);
  return error == 0 ? 0 : CodeOf(error);
}

std::string ModulePath() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : "";
}

}  // namespace gobtools::platform
