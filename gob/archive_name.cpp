// The archive named as bundra and spillet name it: "GOB/mymod" for the
// GOB/MYMOD.GOB that `bundra mymod` writes.
#include "gob.h"
#include "letter_case.h"
#include "system.h"

namespace gobtools {

namespace {

constexpr std::string_view ArchiveExtension = ".GOB";

// The files in the folder whose names are that one, ignoring ASCII letter
// case, each with the folder before it.
std::vector<std::string> FilesNamedSo(const std::string& folder, std::string_view name) {
  std::vector<std::string> found;
  const std::string wanted = UpperAscii(name);
  TSearchRec rec;
  for (int32_t result = SearchFirst(folder + "*.*", faAnyFile, rec); result == 0;
       result = SearchNext(rec)) {
    if ((rec.attr & faDirectory) == 0 && UpperAscii(rec.name) == wanted) {
      found.push_back(folder + rec.name);
    }
  }
  SearchClose(rec);
  return found;
}

}  // namespace

std::string FoundArchive(const std::string& given) {
  if (given == "-" || IsExistingFile(given) || IsExistingFolder(RunRoot(), given)) return given;
  const size_t folderEnd = given.find_last_of("\\/");
  const std::string folder = folderEnd == std::string::npos ? "" : given.substr(0, folderEnd + 1);
  const std::string name = given.substr(folder.size());
  if (name.empty() || name.find('.') != std::string::npos) return given;
  const std::vector<std::string> found = FilesNamedSo(folder, name + std::string(ArchiveExtension));
  if (found.empty()) return given;
  if (found.size() == 1) return found.front();
  std::string names;
  for (const std::string& file : found) names += (names.empty() ? "" : ", ") + Shown(file);
  Diagnose("no such file, and several archives fit the name: " + names);
  EndRun(ExitUnusable);
}

}  // namespace gobtools
