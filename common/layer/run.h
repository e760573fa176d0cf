// A program's run from its start to its exit code: the arguments taken, the
// memory held back for a failure's report, the one place where failures are
// caught, and what the end of a run releases.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "failure.h"

namespace gobtools {

// What a pipe on standard output whose reader has gone does to a run.
enum class ClosedPipe {
  Fails,       // the write fails and the run reports it
  Interrupts,  // the run ends as an interrupted one, by SIGPIPE where the host has it
};
// Takes the arguments of this run: argv on POSIX, the process's command line on Win32.
void StartLayer(int argc, char** argv, ClosedPipe closedPipe = ClosedPipe::Fails);
// Ends the run with this exit code, after passing standard output on.
[[noreturn]] void ExitWith(int32_t code);
// A block of the given size, or EOutOfMemory.
std::unique_ptr<uint8_t[]> AllocateBuffer(size_t size, const Site& site = Site::current());
// Runs a program's job: every failure it raises ends here with the failure
// report; ExitWith ends here with its code. Passes standard output on and
// returns the exit code, which only main hands to the system.
int RunGuarded(void (*job)());
// Releases what a run left behind, as the end of the process would: closes
// the files still open, removes the temporaries not committed, and forgets
// what the run knew about folders, so that the next run in this process
// starts clean.
void ReleaseRun();

// The folder that names are resolved beneath: "" for the current folder.
const std::string& RootFolder();
void SetRootFolder(std::string folder);

}  // namespace gobtools
