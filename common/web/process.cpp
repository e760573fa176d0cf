// The process in a worker: its arguments, given by the page, standard
// output as bytes to the page, and no signals.
#include "web.h"

namespace gobtools::platform {

namespace {

std::string programName;

}  // namespace

// Nothing stands open before the run: the page gives standard input and
// takes standard output and error. No signal reaches a worker: a run is
// ended by ending its worker, and the page throws its sinks away then.
std::vector<std::string> StartProcess(int argc, char** argv, bool) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    // An empty argument counts as none, as "" does on a Windows command line.
    if (i == 0 || argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  }
  if (!arguments.empty()) programName = arguments.front();
  return arguments;
}

// With no signals, nothing interrupts a run between two of its steps.
void HoldInterruptions() {}
void ReleaseInterruptions() {}
void SetRemovedOnInterruption(const std::string&) {}
void SetWrittenOnInterruption(const char*, const volatile sig_atomic_t*) {}

// Standard output is the page's, never a terminal: lines are gathered.
int32_t ConsoleOpen(bool& immediate) {
  immediate = false;
  return 0;
}

int32_t ConsoleWrite(const char* data, size_t size) {
  const int answer = web_stream_write(1, data, size);
  return answer < 0 ? web::CodeOf(answer) : 0;
}

// A module has no file of its own: the program's name as the page started it.
std::string ModulePath() {
  return programName;
}

}  // namespace gobtools::platform
