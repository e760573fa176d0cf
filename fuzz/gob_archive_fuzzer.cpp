// Archive bytes fed to gob list, list --json and test, in-process: every run
// ends with exit code 0, 1 or 2, never a crash, and the archive is only read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gob.h"

using namespace gobtools;
using namespace gobtools_fuzz;

namespace {

fs::path work;
int nullFd = -1;
int savedError = -1;

void Setup() {
  work = ScratchFolder();
  // The listings are not looked at.
  nullFd = SilenceStandardOutput();
  savedError = dup(STDERR_FILENO);
}

int Run(const std::vector<std::string>& words) {
  StartRun(words);
  // gob's diagnostics are not looked at either; libFuzzer's reports still
  // reach standard error.
  dup2(nullFd, STDERR_FILENO);
  const int code = RunGob();
  dup2(savedError, STDERR_FILENO);
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (work.empty()) Setup();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(work / "A.GOB", std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const fs::path before = fs::current_path();
  fs::current_path(work);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"gob", "list", "-l", "A.GOB"},
        std::vector<std::string>{"gob", "list", "--json", "A.GOB", "*X*"},
        std::vector<std::string>{"gob", "test", "A.GOB"}}) {
    const int code = Run(command);
    Check(code == 0 || code == 1 || code == 2);
  }
  fs::current_path(before);
  Check(ReadAll(work / "A.GOB") == bytes);
  return 0;
}
