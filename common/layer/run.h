// A program's run from its start to its exit code: the arguments taken, the
// memory held back for a failure's report, the one place where failures are
// caught, and the run's own root, released when the run ends.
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
// Runs a program's job beneath a new root of the current folder (RunRoot):
// every failure it raises ends here with the failure report; ExitWith ends
// here with its code. The root is released (its files closed, its
// temporaries removed) before standard output is passed on and the exit
// code returned, which only main hands to the system.
int RunGuarded(void (*job)());

}  // namespace gobtools
