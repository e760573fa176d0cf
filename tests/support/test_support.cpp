/*
 * Helpers for tests that run the bundra, spillet and gob programs, either as child processes with
 * their descriptors, limits and folder arranged as asked, or as jobs inside this process with
 * output captured through unlinked temporary files. Around those runs sit fault sweeps that rerun
 * a job with failure point n = 1, 2, 3 and so on, plus probes of /proc that tell whether a child
 * is blocked. The rest builds inputs (files, sparse files, pattern bytes, GOB archives, expected
 * banners) and checks outputs (tree listings, the failure report that ends a program's output).
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "system.h"

namespace gobtools_test {

// mkdtemp fills in the X's in place, so pattern itself becomes the created folder's name.
TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "gobtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Every call uses the error_code overloads, so the destructor never throws; failures are simply
// left behind.
TempFolder::~TempFolder() {
  std::error_code ignored;
  // Read-only folders inside would keep their contents from being removed.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinked folders are skipped so permissions are never changed on targets outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

namespace {

// An empty variable counts as unset, so FOO= still gives the fallback.
std::string FromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

}  // namespace

std::string BundraPath() {
  return FromEnvironment("BUNDRA_EXE", BUNDRA_PATH);
}
std::string SpilletPath() {
  return FromEnvironment("SPILLET_EXE", SPILLET_PATH);
}
std::string GobPath() {
  return FromEnvironment("GOB_EXE", GOB_PATH);
}

bool TargetIsWindows() {
  return FromEnvironment("TEST_TARGET", "") == "windows";
}

// On a Windows target each byte from 0xA0 up becomes two UTF-8 bytes; e.g. 0xE9 gives
// 0xC0|(0xE9>>6) = 0xC3 then 0x80|(0xE9&0x3F) = 0xA9. Other targets get the bytes unchanged.
std::string HostName(std::string_view programBytes) {
  if (!TargetIsWindows()) return std::string(programBytes);
  std::string utf8;
  for (const char c : programBytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else if (byte >= 0xA0) {
      // Code page 1252 agrees with Latin-1 from 0xA0 up: two UTF-8 bytes.
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    } else {
      throw std::invalid_argument("HostName: bytes 0x80-0x9F are not supported");
    }
  }
  return utf8;
}

namespace {

// Soft and hard limits are both set to value, so the child cannot raise them again; a failing
// setrlimit is ignored.
void SetLimit(int resource, uint64_t value) {
  const rlimit limit{value, value};
  setrlimit(resource, &limit);
}

// Waits for the child; past hangSeconds (when set) it is killed. Nothing when killed.
std::optional<int> WaitFor(pid_t child, int hangSeconds) {
  int status = 0;
  // A hangSeconds of zero waits without end; otherwise the child is polled every millisecond and
  // reaped after the kill so no zombie is left.
  if (hangSeconds == 0) {
    waitpid(child, &status, 0);
    return status;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(hangSeconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status;
}

}  // namespace

// exitCode is the exit status, 128 plus the signal when killed by one (SIGKILL 9 gives 137), -2
// when the hang timeout struck, and 127 or 126 when exec or chdir failed in the child.
RunResult RunProgram(const std::string& program, const fs::path& folder,
                     const std::vector<std::string>& arguments, const RunOptions& options) {
  const Output output = options.output;
  std::vector<std::string> command;
  const std::string launcher = FromEnvironment("TEST_LAUNCHER", "");
  const fs::path setpriv = "/usr/bin/setpriv";
  // Root ignores file permissions; setpriv drops the two DAC capabilities from the bounding set so
  // permission tests still see denials. It is skipped when a launcher is in use.
  if (options.withoutFileRights && geteuid() == 0 && launcher.empty() && fs::exists(setpriv)) {
    command = {setpriv, "--bounding-set=-dac_override,-dac_read_search"};
  }
  if (!launcher.empty()) command.push_back(launcher);
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into command's strings, so command must outlive the execvp call.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  char outputPattern[] = "/tmp/gobtest-output-XXXXXX";
  // The temporary files are unlinked at once; the open descriptors keep them readable, and they
  // vanish when closed.
  const int outputFd = mkstemp(outputPattern);
  unlink(outputPattern);
  char errorPattern[] = "/tmp/gobtest-errors-XXXXXX";
  const int errorFd = options.captureErrors ? mkstemp(errorPattern) : -1;
  if (errorFd >= 0) unlink(errorPattern);
  int pipeFds[2] = {-1, -1};
  const bool usesPipe =
      output == Output::Pipe || output == Output::BrokenPipe || output == Output::UnreadPipe;
  if (usesPipe && pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  if (output == Output::BrokenPipe) {
    // Nobody will ever read: every write to the pipe fails.
    close(pipeFds[0]);
    pipeFds[0] = -1;
  }
  const bool limited = options.fileSize != 0 || options.openFiles != 0 || options.addressSpace != 0;

  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Interruptions and a closed pipe end the program as they would from a
    // shell, whatever this process ignores.
    for (const int interruption : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(interruption, SIG_DFL);
    // The dup2 calls run in order, so a later one wins: stderr goes to /dev/null when limited,
    // then to the error file, then to errorsTo if given; closedInput and closedErrors override
    // everything before them.
    const int nullFd = open("/dev/null", O_RDONLY);
    dup2(nullFd, STDIN_FILENO);
    if (limited) dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
    if (errorFd >= 0) dup2(errorFd, STDERR_FILENO);
    if (output == Output::File) dup2(outputFd, STDOUT_FILENO);
    if (usesPipe) dup2(pipeFds[1], STDOUT_FILENO);
    if (output == Output::Closed) close(STDOUT_FILENO);
    if (output == Output::DevNull) dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
    if (output == Output::Descriptor) dup2(options.outputTo, STDOUT_FILENO);
    if (options.errorsTo >= 0) dup2(options.errorsTo, STDERR_FILENO);
    if (options.inputFrom >= 0) dup2(options.inputFrom, STDIN_FILENO);
    if (options.closedInput) close(STDIN_FILENO);
    if (options.closedErrors) close(STDERR_FILENO);
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    if (options.fileSize != 0) {
      // As a shell leaves it: a write past the limit kills a program that
      // does not ignore the signal itself. Wine's own processes are spared.
      signal(SIGXFSZ, launcher.empty() ? SIG_DFL : SIG_IGN);
      SetLimit(RLIMIT_FSIZE, options.fileSize);
    }
    if (options.openFiles != 0) {
      // Only the standard descriptors count against the limit.
      close_range(3, ~0u, 0);
      SetLimit(RLIMIT_NOFILE, options.openFiles);
    }
    if (options.addressSpace != 0) SetLimit(RLIMIT_AS, options.addressSpace);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  // The parent drops its write end first, so ReadAll sees end of file once the child closes
  // stdout; reading before waiting keeps the child from blocking on a full pipe. whileRunning
  // therefore runs only after all output is read.
  if (output == Output::Pipe) {
    close(pipeFds[1]);
    result.output = ReadAll(pipeFds[0]);
    close(pipeFds[0]);
  }
  // For UnreadPipe the read end stays open but unread until the child is reaped, so the child's
  // writes stall once the pipe is full.
  if (output == Output::BrokenPipe || output == Output::UnreadPipe) close(pipeFds[1]);
  if (options.whileRunning) options.whileRunning(child);
  const std::optional<int> status = WaitFor(child, options.hangSeconds);
  if (output == Output::UnreadPipe) close(pipeFds[0]);
  // Errors are read back even from a killed run; stdout from a file is not.
  if (errorFd >= 0) {
    lseek(errorFd, 0, SEEK_SET);
    result.errors = ReadAll(errorFd);
    close(errorFd);
  }
  if (!status) {
    close(outputFd);
    result.exitCode = -2;
    return result;
  }
  result.signal = WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
  result.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + result.signal;
  if (output == Output::File) {
    lseek(outputFd, 0, SEEK_SET);
    result.output = ReadAll(outputFd);
  }
  close(outputFd);
  return result;
}

// Reads until end of file; a read error also ends the loop silently and returns what was read so
// far.
std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
  return bytes;
}

namespace {

// Points standard output (or another standard descriptor) at another
// descriptor until destroyed; a target of -1 changes nothing.
class StdoutRedirect {
 public:
  // Both the C++ and C stdio buffers are flushed first, so text written earlier still reaches the
  // old target.
  explicit StdoutRedirect(int target, int which = STDOUT_FILENO) : which_(which) {
    if (target < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(which);
    dup2(target, which);
  }
  ~StdoutRedirect() {
    if (saved_ < 0) return;
    dup2(saved_, which_);
    close(saved_);
  }
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

 private:
  int which_;
  int saved_ = -1;
};

// Makes folder the current one until destroyed; an empty path changes nothing.
class FolderChange {
 public:
  // fs::current_path throws if the folder cannot be entered, and then nothing is left to restore.
  explicit FolderChange(const fs::path& folder) {
    if (folder.empty()) return;
    saved_ = fs::current_path();
    fs::current_path(folder);
  }
  ~FolderChange() {
    if (!saved_.empty()) fs::current_path(saved_);
  }
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

 private:
  fs::path saved_;
};

}  // namespace

// words is taken by value so the char pointers stay valid for the whole StartLayer call.
void StartWith(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  gobtools::StartLayer(static_cast<int>(words.size()), argv.data());
}

RunResult RunInProcess(const std::function<int()>& job, const InProcessOptions& options) {
  // Changed before the command line is started and kept until the result is returned.
  const FolderChange folder(options.folder);
  if (!options.commandLine.empty()) StartWith(options.commandLine);
  RunResult result;
  // Standard error to a file of its own, read back when asked for.
  char errorPattern[] = "/tmp/gobtest-stderr-XXXXXX";
  const int errorFd = options.captureErrors ? mkstemp(errorPattern) : -1;
  if (errorFd >= 0) unlink(errorPattern);
  const auto readErrors = [&result, errorFd] {
    if (errorFd < 0) return;
    lseek(errorFd, 0, SEEK_SET);
    result.errors = ReadAll(errorFd);
    close(errorFd);
  };
  // The inner block restores stdout and stderr before readErrors closes the error file; stderr is
  // restored first, in reverse order of declaration.
  if (options.outputFd >= 0) {
    {
      const StdoutRedirect redirect(options.outputFd);
      const StdoutRedirect errors(errorFd, STDERR_FILENO);
      result.exitCode = job();
    }
    readErrors();
    return result;
  }
  char pattern[] = "/tmp/gobtest-stdout-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  unlink(pattern);
  {
    const StdoutRedirect redirect(fd);
    const StdoutRedirect errors(errorFd, STDERR_FILENO);
    result.exitCode = job();
  }
  readErrors();
  lseek(fd, 0, SEEK_SET);
  result.output = ReadAll(fd);
  close(fd);
  return result;
}

// The plan is copied with failAt replaced by n; the caller's plan is untouched.
FaultRun::FaultRun(const gobtools::FaultPlan& plan, int64_t n) : plan_(plan) {
  plan_.failAt = n;
}

// The plan is active only during job; hit and position are read before clearing so they describe
// this run alone.
RunResult FaultRun::Run(const std::function<RunResult()>& job) {
  gobtools::SetFaultPlan(plan_);
  RunResult result = job();
  hit_ = gobtools::FaultHit();
  at_ = gobtools::FaultHitAt();
  gobtools::ClearFaultPlan();
  return result;
}

// Runs body with failure point n = 1, 2, ... and stops at the first run where the fault was not
// hit or a fatal failure occurred; the return counts the runs that hit. E.g. a job with three
// fault points runs n = 1..4 and returns 3.
int64_t ForEachFault(const gobtools::FaultPlan& plan, const std::function<void(FaultRun&)>& body) {
  // Far more than any run here makes: a sweep that gets there never ends.
  constexpr int64_t MostRuns = 10000;
  int64_t hits = 0;
  for (int64_t n = 1; n < MostRuns; ++n) {
    FaultRun fault(plan, n);
    body(fault);
    if (!fault.hit() || testing::Test::HasFatalFailure()) return hits;
    ++hits;
  }
  ADD_FAILURE() << "the runs never end";
  return hits;
}

// Polls every millisecond until the condition holds or LongestRunSeconds pass; false means it
// timed out.
bool AwaitHeld(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(LongestRunSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Compares the first field of /proc/<pid>/syscall with "1"; a missing or unreadable file gives
// false.
bool BlockedInWrite(int processId) {
  std::string path = "/proc/";
  path += std::to_string(processId);
  path += "/syscall";
  std::ifstream syscall(path);
  std::string number;
  return syscall >> number && number == "1";
}

// Lines of /proc/locks marked "-> FLOCK" are blocked waiters; the id is padded with spaces so 12
// does not match 123.
bool WaitsForALock(int processId) {
  std::ifstream locks("/proc/locks");
  std::string waiter = " ";
  waiter += std::to_string(processId);
  waiter += " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(waiter) != std::string::npos) {
      return true;
    }
  }
  return false;
}

RunResult RunBundra(const fs::path& folder, const std::vector<std::string>& arguments,
                    const RunOptions& options) {
  return RunProgram(BundraPath(), folder, arguments, options);
}

RunResult RunSpillet(const fs::path& folder, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
  return RunProgram(SpilletPath(), folder, arguments, options);
}

RunResult RunGob(const fs::path& folder, const std::vector<std::string>& arguments,
                 RunOptions options) {
  // Captured errors are always on, whatever the caller passed.
  options.captureErrors = true;
  return RunProgram(GobPath(), folder, arguments, options);
}

namespace {

// Reads a pipe until what it gave holds the text wanted, until its writers
// are gone, or until stop() holds between reads; gives all it read.
std::string ReadPipe(int fd, std::string_view wanted, const std::function<bool()>& stop) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(LongestRunSeconds);
  while (got.find(wanted) == std::string::npos && !stop() &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    // A 100 ms poll keeps stop() and the deadline checked even while nothing arrives; a read of
    // zero or less ends the loop.
    if (poll(&ready, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count <= 0) break;
    got.append(chunk, static_cast<size_t>(count));
  }
  return got;
}

}  // namespace

// The first run writes stdout into one pipe and the second stderr into another, so the test can
// act at the moment the second is waiting on the first. Output and errors read from the pipes
// replace what RunGob captured for them.
OverlappingRuns RunOverlapping(const fs::path& folder, const std::vector<std::string>& first,
                               const std::vector<std::string>& second, std::string_view waiting,
                               const std::function<void(int processId)>& whileWaiting) {
  OverlappingRuns runs;
  int lines[2];
  int errors[2];
  // O_CLOEXEC keeps the pipe ends from leaking into the other child; dup2 onto a standard
  // descriptor clears the flag, so the redirection itself survives exec.
  if (pipe2(lines, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  std::atomic<bool> firstDone = false;
  std::thread firstRun([&] {
    runs.first = RunGob(folder, first,
                        {.output = Output::Descriptor,
                         .whileRunning = [&](int) { close(lines[1]); },
                         .outputTo = lines[1]});
    firstDone = true;
  });
  // Its first line shows that it holds the lock: the lines come last.
  std::string listed = ReadPipe(lines[0], "\n", [&] { return firstDone.load(); });
  std::atomic<int> secondId = 0;
  std::thread secondRun([&] {
    runs.second = RunGob(folder, second,
                         {.whileRunning =
                              [&](int id) {
                                close(errors[1]);
                                secondId = id;
                              },
                          .errorsTo = errors[1]});
  });
  std::string said = ReadPipe(errors[0], waiting, [] { return false; });
  // whileWaiting gets the second child's id only if it is known within LongestRunSeconds.
  if (whileWaiting && AwaitHeld([&] { return secondId != 0; })) whileWaiting(secondId);
  // "never" serves as text not expected to appear, so reading continues until the first run ends
  // or its pipe closes.
  listed += ReadPipe(lines[0], "never", [&] { return firstDone.load(); });
  firstRun.join();
  secondRun.join();
  // Read after both joins, so the second child's pipe is already closed and this drains the rest.
  said += ReadPipe(errors[0], "never", [] { return false; });
  close(lines[0]);
  close(errors[0]);
  runs.first.output = listed;
  runs.second.errors = said;
  return runs;
}

void WriteFile(const fs::path& path, std::string_view contents) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The file ends exactly at size with tail in its last bytes; the gap between is left as a hole.
// E.g. size 4096 and tail "END" puts it at 4093. tail must not be longer than size, and head
// beyond size is cut off.
void WriteSparse(const fs::path& path, uint64_t size, std::string_view head,
                 std::string_view tail) {
  WriteFile(path, head);
  fs::resize_file(path, size);
  if (tail.empty()) return;
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(size - tail.size()));
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Deterministic: the same size and seed always give the same bytes, each taken from the top eight
// bits of the running state.
std::string PatternBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Lines end in CRLF, the address lines are indented 26 spaces, and a blank line closes the banner.
std::string Banner(std::string_view title) {
  const std::string indent(26, ' ');
  return std::string(title) + "\r\n" + "Free software by the Bundra and Spillet developers\r\n" +
         indent + "e-mail: maintainers@bundra.invalid\r\n" + indent +
         "home page: https://bundra.invalid/\r\n" + "\r\n";
}

std::string BundraBanner() {
  return Banner("Veskmoor LA Bundra 2.0");
}
std::string SpilletBanner() {
  return Banner("Veskmoor LA Spillet 2.0");
}

// Least significant byte first: 0x01020304 gives bytes 04 03 02 01.
std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

std::string ArchiveHeader(uint32_t indexOffset) {
  // Eight fixed bytes, then the index offset, twelve bytes in all.
  return std::string("GOB \x14\0\0\0", 8) + Le32(indexOffset);
}

std::string IndexEntryBytes(const ArchiveEntry& entry) {
  std::string name = entry.nameField;
  // The name is cut or zero-padded to 128 bytes, so each entry is 4+4+128 = 136 bytes.
  name.resize(128, '\0');
  return Le32(entry.offset) + Le32(entry.size) + name;
}

std::string BuildArchive(const std::vector<std::pair<std::string, std::string>>& files) {
  // The index starts right after the 12-byte header and 4-byte count, at offset 12.
  std::string archive = ArchiveHeader(12) + Le32(static_cast<uint32_t>(files.size()));
  // Data begins after 16 bytes plus 136 per entry; e.g. files of 5 and 3 bytes start at 288 and
  // 293.
  uint32_t offset = 16 + 136 * static_cast<uint32_t>(files.size());
  for (const auto& [name, data] : files) {
    archive += IndexEntryBytes({offset, static_cast<uint32_t>(data.size()), name});
    offset += static_cast<uint32_t>(data.size());
  }
  for (const auto& file : files) archive += file.second;
  return archive;
}

std::vector<std::pair<std::string, std::string>> TreeContents(const fs::path& root,
                                                              Entries entries) {
  std::vector<std::pair<std::string, std::string>> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = fs::relative(entry.path(), root).generic_string();
    if (entry.is_regular_file()) {
      contents.emplace_back(path, ReadFile(entry.path()));
    } else if (entries == Entries::All) {
      // In Entries::All mode folders are listed with a trailing slash and other non-regular
      // entries by name, both with empty contents.
      contents.emplace_back(entry.is_directory() ? path + "/" : path, "");
    }
  }
  // Sorting by path makes the listing independent of directory iteration order.
  std::sort(contents.begin(), contents.end());
  return contents;
}

std::string ModuleFileName(const std::string& program) {
  return fs::path(program).filename().string();
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// A failure report taken apart.
struct FailureReport {
  std::string before;  // all the output before it
  FailureKind kind;
  std::string module;
  std::string address;
  std::string message;
};

constexpr std::string_view KindName(FailureKind kind) {
  return kind == FailureKind::OutOfMemory ? "EOutOfMemory" : "EInOutError";
}

// The report that ends output: "Exception <kind> in module <module> at
// <8 upper-case hex digits>.\n<message>\r\n", the message holding no line break.
std::optional<FailureReport> EndingReport(const std::string& output) {
  constexpr size_t AddressDigits = 8;
  if (!output.ends_with("\r\n")) return std::nullopt;
  const size_t messageEnd = output.size() - 2;
  // A \r inside the message would be found here instead and fail the \n check below, so messages
  // with line breaks are refused.
  const size_t lineBreak = output.find_last_of("\r\n", messageEnd - 1);
  // Room for " at ", the address and the dot before the line break.
  if (lineBreak == std::string::npos || lineBreak < AddressDigits + 5) return std::nullopt;
  const size_t headEnd = lineBreak - 1;  // the dot after the address
  if (output[lineBreak] != '\n' || output[headEnd] != '.') return std::nullopt;
  const size_t addressStart = headEnd - AddressDigits;
  const std::string address = output.substr(addressStart, AddressDigits);
  if (address.find_first_not_of("0123456789ABCDEF") != std::string::npos) return std::nullopt;
  if (output.compare(addressStart - 4, 4, " at ") != 0) return std::nullopt;
  for (const FailureKind kind : {FailureKind::InOutError, FailureKind::OutOfMemory}) {
    const std::string head = "Exception " + std::string(KindName(kind)) + " in module ";
    // The head is searched backward from " at ", so the last report wins and everything before it
    // becomes before.
    const size_t start = output.rfind(head, addressStart - 4);
    if (start == std::string::npos) continue;
    const size_t moduleStart = start + head.size();
    std::string module = output.substr(moduleStart, addressStart - 4 - moduleStart);
    // A module name that is empty or holds a space or line break rejects this kind and the next
    // one is tried.
    if (module.empty() || module.find_first_of(" \r\n") != std::string::npos) continue;
    return FailureReport{output.substr(0, start), kind, std::move(module), address,
                         output.substr(lineBreak + 1, messageEnd - lineBreak - 1)};
  }
  return std::nullopt;
}

}  // namespace

// before, module, message and kind must all match exactly; address is written only on success.
testing::AssertionResult IsFailureReport(const std::string& output, const std::string& before,
                                         const std::string& module, const std::string& message,
                                         FailureKind kind, std::string* address) {
  const std::optional<FailureReport> report = EndingReport(output);
  if (!report || report->before != before || report->kind != kind || report->module != module ||
      report->message != message) {
    return testing::AssertionFailure() << "output was:\n" << testing::PrintToString(output);
  }
  if (address != nullptr) *address = report->address;
  return testing::AssertionSuccess();
}

// Empty when there is no report or its kind differs, which cannot be told from an empty message.
std::string ReportMessage(const std::string& output, FailureKind kind) {
  const std::optional<FailureReport> report = EndingReport(output);
  return report && report->kind == kind ? report->message : "";
}

}  // namespace gobtools_test
