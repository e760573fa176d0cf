/*
 * Shared steps of the programs: the banner, the refusal of an overlong archive name, a block-wise
 * copy between checked files, and preparing an entry's file, making missing folders first.
 */
#include "program.h"

#include <string>

#include "gob_format.h"
#include "path_parts.h"

namespace gobtools {

void WriteBanner(std::string_view title) {
  const std::string indent(26, ' ');
  PutLine({title});
  PutLine({"Free software by the Bundra and Spillet developers"});
  PutLine({indent + "e-mail: maintainers@bundra.invalid"});
  PutLine({indent + "home page: https://bundra.invalid/"});
  PutLine();
}

// A name of exactly MaxPathLength characters passes; only a longer one ends the run.
void RefuseCutArchiveName(std::string_view name, const Site& site) {
  if (name.size() <= MaxPathLength) return;
  PutLine({"Error: Archive name longer than 259 characters"}, site);
  ExitWith(1);
}

// For size = 2 * TransferBlock + 5, CopyBlocks copies two blocks, then CopyExact the 5 left; a
// size of zero or below fails both tests.
void CopyData(TCheckedFile& from, TCheckedFile& to, int32_t size, uint8_t* buffer) {
  if (size / TransferBlock > 0) CopyBlocks(from, to, buffer, TransferBlock, size / TransferBlock);
  const int32_t rest = size % TransferBlock;
  if (rest > 0) CopyExact(from, to, buffer, rest);
}

namespace {

// One MakeFolder call for the part of a name before each of its separators.
// Gives the host's error number of the first folder that could not be made
// and is not there, or 0.
int MakeFolders(Root& root, std::string_view name, std::string_view separators) {
  int firstError = 0;
  for (size_t end = NextSeparator(name, separators, 0); end != std::string_view::npos;
       end = NextSeparator(name, separators, end + 1)) {
    // A name that begins with a separator would otherwise ask for a folder with an empty name.
    if (end == 0) continue;
    const int32_t code = MakeFolderCode(root, name.substr(0, end));
    // Later folders are still tried after a failure; only the first error is kept.
    if (code != 0 && code != ErrorCode::AlreadyExists && firstError == 0) {
      firstError = HostErrorOf(code);
    }
  }
  return firstError;
}

}  // namespace

bool PrepareEntryFile(Root& root, TPreparedFile& prepared, std::string_view name,
                      std::string_view separators) {
  if (!PrepareFresh(root, prepared, name)) return false;
  // Any other outcome, success or another failure, is left in prepared for the caller.
  if (prepared.failure != ErrorCode::PathNotFound) return true;
  const int folderError = MakeFolders(root, name, separators);
  const bool beneath = PrepareFresh(root, prepared, name);
  // folderError is kept only while the folder is still missing, so it explains that failure.
  if (prepared.failure == ErrorCode::PathNotFound) prepared.folderError = folderError;
  return beneath;
}

bool PrepareEntryFile(TPreparedFile& prepared, std::string_view name, std::string_view separators) {
  return PrepareEntryFile(RunRoot(), prepared, name, separators);
}

}  // namespace gobtools
