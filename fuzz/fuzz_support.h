// What the fuzz targets share: a failed check ends the run where libFuzzer
// sees it, a private scratch folder, files read whole, and a run's start.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "system.h"

namespace gobtools_fuzz {

namespace fs = std::filesystem;

inline void Check(bool condition) {
  if (!condition) std::abort();
}

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under the system's temporary folder, removed when the
// process ends.
inline fs::path ScratchFolder() {
  static fs::path made;
  std::string pattern = (fs::temp_directory_path() / "gobfuzz-XXXXXX").string();
  Check(mkdtemp(pattern.data()) != nullptr);
  made = pattern;
  std::atexit([] { fs::remove_all(made); });
  return made;
}

// Standard output goes nowhere: the programs' lines are not looked at, and
// libFuzzer reports on standard error. Gives the descriptor of /dev/null.
inline int SilenceStandardOutput() {
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  return null;
}

// Starts a run of the layer with this command line, the program's name first.
inline void StartRun(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  gobtools::StartLayer(static_cast<int>(words.size()), argv.data());
}

}  // namespace gobtools_fuzz
