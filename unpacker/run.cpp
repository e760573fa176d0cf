/*
 * Runs spillet under RunGuarded: after the banner, the first argument, upper-cased into
 * ArchiveName, must fit and exist before ExtractArchive reads it; usage ends with exit code 1, a
 * missing file with 2.
 */
#include "program.h"
#include "system.h"
#include "unpacker.h"

namespace gobtools {

std::string ArchiveName;

namespace {

void Unpack() {
  WriteBanner("Veskmoor LA Spillet 2.0");
  ReadArguments();
}

}  // namespace

void ReadArguments() {
  if (ArgumentCount() < 1 || Argument(1) == "/?") {
    PutLine({"USAGE SPILLET <filename>[.GOB]"});
    ExitWith(1);
  }
  ArchiveName = UpperAscii(Argument(1));
  // Any dot counts, even one in a folder part: "games.old\data" gets no ".GOB".
  if (ArchiveName.find('.') == std::string::npos) ArchiveName += ".GOB";
  RefuseCutArchiveName(ArchiveName);
  if (!IsExistingFile(ArchiveName)) {
    PutLine({"Error: The file ", ArchiveName, " doesn't exist!"});
    PutLine({"       Program halted."});
    ExitWith(2);
  }
  ExtractArchive();
}

int RunUnpacker() {
  return RunGuarded(Unpack);
}

}  // namespace gobtools
