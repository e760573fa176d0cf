#include <memory>

#include "archive_index.h"
#include "layout_writer.h"
#include "packer.h"
#include "program.h"
#include "system.h"

namespace gobtools {

std::string TargetName;
int32_t EntryCount = 0;
int32_t DataTotal = 0;
int32_t UnlistedFolders = 0;
std::array<TIndexEntry, MaxEntries> EntryTable;
std::array<std::string_view, MaxEntries> PathTable;
std::string PathText;

namespace {

// The tables as the plan of the archive, each file named before its opening.
class TablePlan final : public LayoutPlan {
 public:
  int32_t Count() const override { return EntryCount; }
  LayoutEntry Entry(int32_t i) const override {
    return {.name = PathTable[i], .size = EntryTable[i].size, .file = PathTable[i]};
  }
  // The scan filled the name field.
  TIndexEntry IndexEntry(int32_t i) const override { return EntryTable[i]; }
  // Written before the opening, so that it names the file whose opening fails.
  void Opening(int32_t i) override { PutLine({"Adding ", PathTable[i], "..."}); }
};

void Pack() {
  WriteBanner("Veskmoor LA Bundra 2.0");
  if (ArgumentCount() < 1) {
    PutLine({"USAGE: BUNDRA <target>[.GOB]"});
    PutLine();
    ExitWith(1);
  }
  TargetName = UpperAscii(Argument(1));
  const size_t dot = TargetName.find('.');
  if (dot != std::string::npos && dot > 0) TargetName.resize(dot);
  WriteArchive();
}

}  // namespace

std::string ArchivePath() {
  return std::string(OutputFolder) + "\\" + TargetName + std::string(ArchiveExtension);
}

void WriteArchive() {
  const std::string archivePath = ArchivePath();
  RefuseCutArchiveName(archivePath);
  MakeFolder(OutputFolder);
  const std::unique_ptr<uint8_t[]> buffer = AllocateBuffer(TransferBlock);
  EntryCount = 0;
  DataTotal = 0;
  UnlistedFolders = 0;
  PathText.clear();
  PathText.reserve(PathTextSize);
  ScanFolder("", false);
  // Files would be missing: every unlistable folder was named, and nothing is written.
  if (UnlistedFolders > 0) ExitWith(1);
  // Written as a new file that takes the earlier archive's place only once
  // complete, so a failed run leaves an earlier archive as it was.
  TReplacement archive;
  BeginReplacement(RunRoot(), archive, archivePath, {});
  TablePlan plan;
  WriteLayout(plan, RunRoot(), archive.output, nullptr, buffer.get());
  CommitReplacement(archive);
}

int RunPacker() {
  return RunGuarded(Pack);
}

}  // namespace gobtools
