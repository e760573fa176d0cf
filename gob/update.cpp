// gob add and gob remove: the archive written again in bundra's layout,
// under a temporary name put in place only once complete.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "gob.h"
#include "layout_writer.h"
#include "program.h"
#include "progress.h"
#include "system.h"
#include "walk.h"

namespace gobtools {

namespace {

// Tries at adding to an archive that other programs keep making anew
// between this run's look at its name and its commit.
constexpr int MaxAddingRounds = 100;

// One entry of the archive to be written, and where its data come from.
struct Planned {
  std::string name;
  int32_t size = 0;
  bool fromArchive = false;  // data at offset in the archive; otherwise the file at source
  int32_t offset = 0;
  std::string source;
};

std::vector<Planned> Kept(const TArchiveIndex& index, const std::vector<bool>& dropped) {
  std::vector<Planned> plan;
  for (size_t i = 0; i < index.entries.size(); ++i) {
    if (dropped[i]) continue;
    const TIndexEntry& entry = index.entries[i];
    // Copied as they are, they would make the new archive fail halfway.
    if (!DataInside(entry, index.fileSize)) {
      Diagnose("entry " + std::to_string(i + 1) + " (" + Shown(NameOf(entry)) +
               "): its data lie outside the archive; nothing was changed");
      EndRun(ExitProblems);
    }
    plan.push_back({NameOf(entry), entry.size, true, entry.offset, ""});
  }
  return plan;
}

int64_t DataTotalOf(const std::vector<Planned>& plan) {
  int64_t total = 0;
  for (const Planned& planned : plan) total += planned.size;
  return total;
}

// The kept entries count as well as the new ones.
void CheckLimits(const std::vector<Planned>& plan) {
  const LimitsPassed passed = LimitsPassedBy(
      {.entries = static_cast<int64_t>(plan.size()), .dataTotal = DataTotalOf(plan)});
  if (passed.entryCount) {
    Diagnose("more than 8192 entries; nothing was changed");
    EndRun(ExitProblems);
  }
  if (passed.archiveSize) {
    Diagnose("the archive would pass 2147483647 bytes; nothing was changed");
    EndRun(ExitProblems);
  }
}

// The plan as the layout's writer takes it, with gob's checks on each file
// and its progress bar told of every byte.
class UpdatePlan final : public LayoutPlan {
 public:
  // lines, when given, are written to standard error as each file is
  // reached: the -v lines of an archive that goes to standard output.
  explicit UpdatePlan(const std::vector<Planned>& plan,
                      const std::vector<std::string>* lines = nullptr)
      : plan_(plan), lines_(lines) {}
  int32_t Count() const override { return static_cast<int32_t>(plan_.size()); }
  LayoutEntry Entry(int32_t i) const override {
    const Planned& planned = plan_[static_cast<size_t>(i)];
    return {.name = planned.name,
            .size = planned.size,
            .inArchive = planned.fromArchive,
            .offset = planned.offset,
            .file = planned.source};
  }
  void Opening(int32_t i) override {
    const auto at = static_cast<size_t>(i);
    if (lines_ != nullptr && at < lines_->size()) {
      WriteError((*lines_)[at] + std::string(LineEnd()));
    }
  }
  // A file that changed since the scan would be stored cut or fail halfway.
  void Opened(int32_t i, const TCheckedFile& file) override {
    const Planned& planned = plan_[static_cast<size_t>(i)];
    if (file.size == planned.size) return;
    Diagnose(Shown(planned.source) +
             ": changed while the archive was written; nothing was changed");
    EndRun(ExitProblems);
  }
  void FileFailed(int32_t i, const EInOutError& failure) override {
    Diagnose(Shown(plan_[static_cast<size_t>(i)].source) + ": " + HostMessage(failure) +
             "; nothing was changed");
    EndRun(ExitProblems);
  }
  void CopyLarge(TCheckedFile& from, TCheckedFile& to, int32_t size, uint8_t* buffer) override {
    CopyCounted(from, to, size, buffer);
  }
  void Gathered(int32_t size) override { ProgressBar::Advance(size); }

 private:
  const std::vector<Planned>& plan_;
  const std::vector<std::string>* lines_;
};

// What gob says when the earlier archive cannot be opened to be changed.
std::string RefusalText(TReplacement::Refusal refusal, const EInOutError& failure) {
  switch (refusal) {
    case TReplacement::Refusal::DanglingLink:
      return "a link to a missing file";
    case TReplacement::Refusal::KeptChanging:
      return "replaced by other programs at each try to open it; nothing was changed";
    case TReplacement::Refusal::None:
      break;
  }
  return HostMessage(failure);
}

// The earlier archive, opened to be changed and held locked until the new
// one takes its place (none for an archive still to be made). Another run
// changing it is waited for, and said so once, so that its change is kept.
// One that this run may not write ends the run as a read-only archive does.
void OpenArchive(TReplacement& archive, const std::string& name, bool reading = true) {
  const ReplaceOptions options{
      .reading = reading, .locking = true, .waiting = [name] {
        WriteError("gob: waiting for " + Shown(name) + std::string(LineEnd()));
      }};
  try {
    OpenEarlier(RunRoot(), archive, name, options);
  } catch (const EInOutError& failure) {
    Diagnose(RefusalText(archive.refusal, failure));
    EndRun(ExitProblems);
  }
}

// Writes the archive anew: header, index straight after it, data in index
// order, the kept entries copied from the archive held open. Lines written
// reach standard output before the new archive takes the earlier one's
// place: a run that cannot tell what it did changes nothing. Until then,
// the archive is as it was. False when a new archive's name was taken
// meanwhile, and nothing was written. New files are read beneath sources.
bool WriteAnew(TReplacement& archive, Root& sources, const std::vector<Planned>& plan,
               const std::vector<std::string>& lines) {
  const std::unique_ptr<uint8_t[]> buffer = AllocateBuffer(TransferBlock);
  CreateReplacement(archive);
  ProgressBar progress(DataTotalOf(plan));
  UpdatePlan layout(plan);
  WriteLayout(layout, sources, archive.output, &archive.earlier, buffer.get());
  progress.Finish();
  for (const std::string& line : lines) WriteLine(line);
  if (const int32_t code = PassOnOut(); code != 0) {
    // A reader that has gone is an interruption, not a fault to report.
    if (!ReaderHasGone(code)) {
      Diagnose("standard output: " + HostMessageFor(code) + "; nothing was changed");
    }
    EndRun(ExitProblems);
  }
  switch (CommitReplacement(archive)) {
    case CommitOutcome::Done:
      return true;
    case CommitOutcome::NameTaken:
      return false;
    case CommitOutcome::Changed:
      break;
  }
  Diagnose("changed by another program while being updated; nothing was changed");
  EndRun(ExitProblems);
}

// Writes the new archive to standard output, in bundra's layout; the -v
// lines go to standard error, as standard output holds the archive.
void WriteToStandardOutput(Root& sources, const std::vector<Planned>& plan,
                           const std::vector<std::string>& lines) {
  const std::unique_ptr<uint8_t[]> buffer = AllocateBuffer(TransferBlock);
  TCheckedFile output;
  CreateFresh(output, "");
  UpdatePlan layout(plan, &lines);
  WriteLayout(layout, sources, output, nullptr, buffer.get());
  CloseChecked(output);
}

void RefuseFolder(const std::string& archiveName) {
  if (IsExistingFolder(RunRoot(), archiveName)) {
    Diagnose("a folder, not an archive");
    EndRun(ExitUnusable);
  }
}

// What a run does with the archive opened: adds to it (or makes it), or
// makes it anew from the files alone.
enum class Making { Adding, Anew, ToStandardOutput };

// Adds to the archive opened, or makes it: false when another run made
// the archive meanwhile. The archive is named beneath the run's root, the
// paths beneath -C's.
bool AddTo(TReplacement& archive, const GobOptions& options, Making making = Making::Adding) {
  const std::optional<platform::Identity> archiveFolder = ArchiveFolder(RunRoot(), options.archive);
  std::optional<Root> held;
  Root& sources = FolderRoot(options.folder, held);
  TArchiveIndex index;
  if (archive.earlier.open && making == Making::Adding) index = ReadOpenIndex(archive.earlier);
  std::vector<Planned> plan = Kept(index, std::vector<bool>(index.entries.size(), false));
  // One file to extraction, as the clash rule below takes names: replaced
  // in its place; otherwise appended.
  std::unordered_map<std::string, size_t> places;
  for (size_t i = 0; i < plan.size(); ++i) places.try_emplace(CaseFoldedPath(plan[i].name), i);
  const platform::Identity* own = archive.earlier.open ? &archive.identity : nullptr;
  std::vector<std::string> lines;
  const std::vector<NewFile> files = ScanInputs(sources, options.names, options.excludes,
                                                archiveFolder, own, archive.earlier.size);
  // An archive that would come out as it was stays untouched; a new one is
  // made even when empty, as bundra makes one for an empty tree.
  if (archive.earlier.open && making == Making::Adding && files.empty()) {
    Diagnose("nothing to add");
    EndRun(ExitProblems);
  }
  const size_t appendedFrom = plan.size();
  std::vector<std::string> shownAppended;
  for (const NewFile& file : files) {
    const auto [place, added] = places.try_emplace(CaseFoldedPath(file.path), plan.size());
    if (added) {
      plan.push_back({file.path, 0, false, 0, ""});
      shownAppended.push_back(file.shown);
    }
    // A replaced entry keeps its stored name: only its data change.
    Planned& planned = plan[place->second];
    planned = {planned.name, file.size, false, 0, file.path};
    if (options.verbose) lines.push_back(Shown(file.path));
  }
  std::vector<std::string> names;
  for (const Planned& planned : plan) names.push_back(planned.name);
  RefuseCaseClashes(names, appendedFrom, shownAppended);
  CheckLimits(plan);
  if (making == Making::ToStandardOutput) {
    WriteToStandardOutput(sources, plan, lines);
    return true;
  }
  return WriteAnew(archive, sources, plan, lines);
}

// One try at adding or making: false when another run made the archive
// meanwhile.
bool TryAdding(const GobOptions& options, Making making) {
  TReplacement archive;
  // Made anew, its bytes are not read: one that may be written but not read
  // is replaced too, as bundra replaces it. Standard output has no earlier.
  if (making != Making::ToStandardOutput) {
    OpenArchive(archive, options.archive, making == Making::Adding);
  }
  if (archive.earlier.open && making == Making::Adding) return AddTo(archive, options, making);
  // No index read: an archive that cannot be made is as unusable as one
  // that cannot be read.
  return WithFailureExit(ExitUnusable,
                         [&archive, &options, making] { return AddTo(archive, options, making); });
}

void AddOrMake(const GobOptions& options, Making making) {
  RefuseFolder(options.archive);
  // A new archive whose name another run took meanwhile: that one is updated.
  for (int round = 0; round < MaxAddingRounds; ++round) {
    if (TryAdding(options, making)) return;
  }
  Diagnose("made anew by other programs at each of " + std::to_string(MaxAddingRounds) +
           " tries; nothing was changed");
  EndRun(ExitProblems);
}

}  // namespace

void AddFiles(const GobOptions& options) {
  AddOrMake(options, Making::Adding);
}

void CreateArchive(const GobOptions& options) {
  // An archive's bytes would only garble a terminal, as tar refuses too.
  if (IsStandardStream(options.archive) && OutputIsTerminal()) {
    Diagnose("an archive is not written to a terminal; send standard output to a file or a pipe");
    EndRun(ExitUnusable);
  }
  GobOptions taken = options;
  // As bundra packs: the current folder (or -C's) when no path is given.
  if (taken.names.empty() && taken.namesFrom.empty()) taken.names = {"."};
  AddOrMake(taken, IsStandardStream(taken.archive) ? Making::ToStandardOutput : Making::Anew);
}

void RemoveEntries(const GobOptions& options) {
  RefuseFolder(options.archive);
  TReplacement archive;
  OpenArchive(archive, options.archive);
  if (!archive.earlier.open) ReadWholeIndex(archive.earlier);  // says why it cannot be read
  const TArchiveIndex index = ReadOpenIndex(archive.earlier);
  bool allFound = true;
  const std::vector<bool> chosen = SelectGiven(index.entries, options, &allFound);
  // A name that selects nothing is an error: the archive stays as it was.
  if (!allFound) EndRun(ExitProblems);
  // Nothing to remove (-T listed no name): the archive stays untouched.
  if (std::find(chosen.begin(), chosen.end(), true) == chosen.end()) return;
  const std::vector<Planned> plan = Kept(index, chosen);
  std::vector<std::string> lines;
  for (size_t i = 0; options.verbose && i < index.entries.size(); ++i) {
    if (chosen[i]) lines.push_back(Shown(NameOf(index.entries[i])));
  }
  // Only an archive that exists is removed from: its name is never taken.
  WriteAnew(archive, RunRoot(), plan, lines);
}

}  // namespace gobtools
