#include <memory>
#include <optional>

#include "gob.h"
#include "name_rules.h"
#include "path_parts.h"
#include "program.h"
#include "progress.h"
#include "system.h"

namespace gobtools {

namespace {

void EntryFailed(const std::string& name, const std::string& what) {
  Diagnose(Shown(name) + ": " + what);
  NoteExit(ExitProblems);
}

// A line of -v on standard output, the progress bar out of its way.
void Say(const std::string& line) {
  ProgressBar::BeforeLine();
  WriteLine(line);
  ProgressBar::AfterLine();
}

// An existing file kept: silently with -k, an error with --keep-old-files.
void KeepExisting(const std::string& name, const GobOptions& options) {
  if (options.keepOld) return EntryFailed(name, "exists; not replaced");
  if (options.verbose) Say("kept " + Shown(name) + " (exists)");
}

// The stored name without its first count folders, the rest as stored;
// none when nothing is left of it.
std::optional<std::string> Stripped(const std::string& stored, int count) {
  if (count == 0) return stored;
  int passed = 0;
  size_t restStart = std::string::npos;
  AnyPart(stored, AnySeparator, [&](std::string_view part) {
    if (passed == count) {
      restStart = static_cast<size_t>(part.data() - stored.data());
      return true;
    }
    if (!part.empty() && part != ".") ++passed;
    return false;
  });
  if (restStart == std::string::npos) return std::nullopt;
  const std::string rest = stored.substr(restStart);
  if (PathParts(rest).empty()) return std::nullopt;
  return rest;
}

// Where the entries' data are read: the archive at each entry's offset, or
// a stream read in order, now at position.
struct DataSource {
  TCheckedFile& archive;
  bool streamed = false;
  int64_t position = 0;
};

// Copies the entry's data to the file; false when a stream ended before them.
bool CopyEntryData(DataSource& source, const TIndexEntry& entry, TCheckedFile& to,
                   uint8_t* buffer) {
  if (source.streamed) return CopyFromStream(source.archive, source.position, entry, to, buffer);
  SeekTo(source.archive, entry.offset);
  CopyCounted(source.archive, to, entry.size, buffer);
  return true;
}

void ExtractEntry(Root& into, DataSource& source, const TIndexEntry& entry,
                  const GobOptions& options, int64_t fileSize, uint8_t* buffer) {
  const std::optional<std::string> stripped = Stripped(NameOf(entry), options.stripComponents);
  // As tar does: an entry whose whole name was left out is no file to write.
  if (!stripped) return;
  const std::string& name = *stripped;
  switch (JudgeStoredName(name)) {
    case StoredName::Empty:
      return EntryFailed("(empty name)", "not extracted; gob cat writes its data");
    case StoredName::LeadsOutside:
      return EntryFailed(name, "skipped: it leads outside the folder");
    case StoredName::Itself:
      return EntryFailed(name, "skipped: it names the folder itself, not a file");
    case StoredName::Folder:
      return EntryFailed(name, "not extracted: it ends as a folder's name, not a file's");
    case StoredName::File:
      break;
  }
  // Nothing is written outside the root through a link either.
  if (!WouldBeMadeBeneathRoot(into, name))
    return EntryFailed(name, "skipped: it leads outside the folder");
  if (!DataInside(entry, fileSize)) return EntryFailed(name, "its data lie outside the archive");
  const bool replacing = !options.keep && !options.keepOld;
  if (!replacing && IsExistingFile(into, name)) return KeepExisting(name, options);
  // Written whole under a temporary name, then given its own: an
  // interrupted run leaves no file cut short, and -k keeps a file made
  // meanwhile.
  TWholeFile whole;
  PlaceOutcome outcome = PlaceOutcome::Outside;
  try {
    // A link put in place since the check above is refused as an opening is.
    if (CreateWhole(into, whole, name, "\\/")) {
      if (!CopyEntryData(source, entry, whole.file, buffer)) {
        AbandonWhole(whole);
        return EntryFailed(name, "its data lie outside the archive");
      }
      outcome = PlaceWhole(whole, replacing);
    }
    if (outcome == PlaceOutcome::Outside) RaiseInOut(ErrorCode::AccessDenied, Site::current());
  } catch (const EInOutError& failure) {
    AbandonWhole(whole);
    return EntryFailed(name, HostMessage(failure));
  }
  if (outcome == PlaceOutcome::Kept) return KeepExisting(name, options);
  if (options.verbose) Say(Shown(name));
}

// Writes the chosen entries' bytes to standard output, in index order; an
// entry whose data lie outside the archive is diagnosed and passed over.
// Named on standard error when named, as standard output holds the bytes.
void WriteEntriesOut(TCheckedFile& archive, const TArchiveIndex& index,
                     const std::vector<bool>& chosen, bool named) {
  const std::unique_ptr<uint8_t[]> buffer = AllocateBuffer(TransferBlock);
  TCheckedFile output;
  CreateFresh(output, "");  // standard output: the bytes go out unchanged
  for (size_t i = 0; i < index.entries.size(); ++i) {
    if (!chosen[i]) continue;
    const TIndexEntry& entry = index.entries[i];
    if (!DataInside(entry, index.fileSize)) {
      EntryFailed(NameOf(entry), "its data lie outside the archive");
      continue;
    }
    if (named) WriteError(Shown(NameOf(entry)) + std::string(LineEnd()));
    SeekTo(archive, entry.offset);
    CopyData(archive, output, entry.size, buffer.get());
  }
  CloseChecked(output);
}

}  // namespace

void ExtractEntries(const GobOptions& options) {
  TCheckedFile archive;
  bool streamed = false;
  const TArchiveIndex index =
      ReadWholeIndex(archive, CutIndex::Read, options.toStdout ? nullptr : &streamed);
  const std::vector<bool> chosen = SelectGiven(index.entries, options);
  if (options.toStdout) {
    WriteEntriesOut(archive, index, chosen, options.verbose);
    return CloseChecked(archive);
  }
  std::optional<Root> held;
  Root& into = FolderRoot(options.folder, held);
  const std::unique_ptr<uint8_t[]> buffer = AllocateBuffer(TransferBlock);
  int64_t total = 0;
  for (size_t i = 0; i < index.entries.size(); ++i) {
    if (chosen[i] && index.entries[i].size > 0) total += index.entries[i].size;
  }
  ProgressBar progress(total);
  DataSource source{archive, streamed, DataStart(static_cast<int32_t>(index.entries.size()))};
  for (size_t i = 0; i < index.entries.size(); ++i) {
    if (!chosen[i]) continue;
    const int64_t before = ProgressBar::Done();
    ExtractEntry(into, source, index.entries[i], options, index.fileSize, buffer.get());
    // An entry skipped or kept counts as done too.
    ProgressBar::Advance(std::max<int64_t>(index.entries[i].size, 0) -
                         (ProgressBar::Done() - before));
  }
  progress.Finish();
  if (streamed) DrainStream(archive, buffer.get());
  CloseChecked(archive);
}

void CatEntries(const GobOptions& options) {
  TCheckedFile archive;
  const TArchiveIndex index = ReadWholeIndex(archive, CutIndex::Read);
  const std::vector<bool> chosen = SelectEntries(index.entries, options.names);
  WriteEntriesOut(archive, index, chosen, false);
  CloseChecked(archive);
}

}  // namespace gobtools
