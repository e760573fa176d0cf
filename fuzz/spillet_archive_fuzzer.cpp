// Archive bytes fed to a whole spillet run, in-process, inside a private
// folder. After every input: the run ended with exit code 0 or 1, nothing
// beside that folder was created or changed, and what the run wrote stays
// within what the archive's bytes can describe.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gob_format.h"
#include "unpacker.h"

using namespace gobtools;
using namespace gobtools_fuzz;

namespace {

constexpr char SentinelText[] = "outside the folder: must never change";

fs::path root;  // holds the sentinel file and the run's folder, nothing else
fs::path work;

void Setup() {
  root = ScratchFolder();
  work = root / "work";
  fs::create_directory(work);
  std::ofstream(root / "sentinel") << SentinelText;
  close(SilenceStandardOutput());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (root.empty()) Setup();
  for (const auto& entry : fs::directory_iterator(work)) fs::remove_all(entry.path());
  std::ofstream(work / "A.GOB", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const fs::path before = fs::current_path();
  fs::current_path(work);
  StartRun({"spillet", "a"});
  const int code = RunUnpacker();
  fs::current_path(before);

  Check(code == 0 || code == 1);
  // Nothing beside the run's folder.
  std::vector<fs::path> beside;
  for (const auto& entry : fs::directory_iterator(root)) beside.push_back(entry.path());
  Check(beside.size() == 2);
  Check(ReadAll(root / "sentinel") == SentinelText);
  Check(fs::is_directory(work));
  // The archive is only read.
  Check(ReadAll(work / "A.GOB") == std::string(reinterpret_cast<const char*>(data), size));
  // Each index record (IndexEntrySize bytes apart) yields at most the archive's bytes.
  uintmax_t written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(work)) {
    if (entry.is_regular_file() && entry.path() != work / "A.GOB") written += entry.file_size();
  }
  Check(written <= (size / IndexEntrySize + 1) * size);
  return 0;
}
