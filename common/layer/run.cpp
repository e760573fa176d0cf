#include "run.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "checked_file.h"
#include "command_line.h"
#include "console.h"
#include "listing.h"
#include "primitives.h"
#include "root.h"

namespace gobtools {

namespace {

struct ExitSignal {
  int32_t code;
};

bool startedOutOfMemory = false;  // the arguments could not be taken
Root* runRoot = nullptr;          // the run in progress's own, made by RunGuarded

// Memory held back while the layer runs and given up at the first failed
// allocation, so that the failure itself (the exception object, the
// report's texts) still finds room: without it, a process that meets its
// memory limit cannot even throw, and aborts instead of reporting.
// Taken with malloc, which fails without throwing.
constexpr size_t MemoryReserveSize = 64 * 1024;
void* memoryReserve = nullptr;
const char* startName = "";  // argv[0], for a report that cannot allocate

void GiveUpReserve() {
  std::free(memoryReserve);
  memoryReserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

bool HoldReserve() {
  if (memoryReserve == nullptr) memoryReserve = std::malloc(MemoryReserveSize);
  if (memoryReserve == nullptr) return false;
  std::set_new_handler(GiveUpReserve);
  return true;
}

// Bad allocations outside AllocateBuffer have no site of their own.
constexpr uint32_t UnplacedAddress = CodeBase;

int Report(const Exception& failure) {
  try {
    PutLine({FormatFailureReport(failure, ModuleName())});
  } catch (...) {
    // Standard output itself failed: the run still ends with code 1.
  }
  return 1;
}

// The report of a run that cannot even hold its memory reserve: nothing can
// be allocated or thrown, so it is put together in fixed storage, with the
// program's name as it was started.
int ReportWithoutMemory() {
  std::array<char, 160> text{};
  size_t length = 0;
  const auto append = [&text, &length](std::string_view piece) {
    const size_t take = std::min(piece.size(), text.size() - length);
    std::memcpy(text.data() + length, piece.data(), take);
    length += take;
  };
  std::string_view name = startName;
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  append("Exception EOutOfMemory in module ");
  append(name.substr(0, MaxModuleName));
  append(" at ");
  append(HexAddress(UnplacedAddress).data());
  append(".\nOut of memory.\r\n");
  primitives::ConsoleWrite(text.data(), length);
  return 1;
}

}  // namespace

void StartLayer(int argc, char** argv, ClosedPipe closedPipe) {
  startName = argc > 0 ? argv[0] : "";
  startedOutOfMemory = !HoldReserve();
  if (startedOutOfMemory) return;
  // Not yet inside a run: a failure here is reported when the run starts.
  try {
    SetArguments(primitives::StartProcess(argc, argv, closedPipe == ClosedPipe::Interrupts));
    startedOutOfMemory = false;
  } catch (const std::bad_alloc&) {
    SetArguments({});
    startedOutOfMemory = true;
  }
}

void ExitWith(int32_t code) {
  throw ExitSignal{code};
}

std::unique_ptr<uint8_t[]> AllocateBuffer(size_t size, const Site& site) {
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block) throw EOutOfMemory(AddressOf(site));
  return block;
}

Root& RunRoot() {
  // Only a job run by RunGuarded asks: anything else is a fault of the program.
  if (runRoot == nullptr) std::abort();
  return *runRoot;
}

namespace {

// The job, beneath a root of its own, released when the job returns or raises.
void RunBeneathOwnRoot(void (*job)()) {
  Root root;
  runRoot = &root;
  struct Leaving {
    ~Leaving() { runRoot = nullptr; }
  } leaving;
  job();
}

}  // namespace

int RunGuarded(void (*job)()) {
  ResetConsole();
  if (!HoldReserve()) return ReportWithoutMemory();
  int code = 0;
  try {
    if (startedOutOfMemory) throw EOutOfMemory(UnplacedAddress);
    RunBeneathOwnRoot(job);
  } catch (const ExitSignal& signal) {
    code = signal.code;
  } catch (const Exception& failure) {
    code = Report(failure);
  } catch (const std::bad_alloc&) {
    code = Report(EOutOfMemory(UnplacedAddress));
  }
  // Lines that never reached standard output make the run a failure.
  if (PassOnConsole() != 0 && code == 0) code = 1;
  return code;
}

}  // namespace gobtools
