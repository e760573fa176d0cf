// gob add and gob remove: the archive written again in bundra's layout,
// under a temporary name put in place only once complete.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "gob.h"
#include "program.h"
#include "system.h"

namespace bundra {

namespace {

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
      Diagnose("entry " + std::to_string(i + 1) + " (" + NameOf(entry) +
               "): its data lie outside the archive; nothing was changed");
      EndRun(ExitProblems);
    }
    plan.push_back({NameOf(entry), entry.size, true, entry.offset, ""});
  }
  return plan;
}

void CheckLimits(const std::vector<Planned>& plan) {
  if (plan.size() > static_cast<size_t>(MaxEntries)) {
    Diagnose("more than 8192 entries; nothing was changed");
    EndRun(ExitProblems);
  }
  int64_t data = 0;
  for (const Planned& planned : plan) data += planned.size;
  if (LayoutSize(static_cast<int64_t>(plan.size()), data) > MaxArchiveSize) {
    Diagnose("the archive would pass 2147483647 bytes; nothing was changed");
    EndRun(ExitProblems);
  }
}

void CopyFile(const Planned& planned, TCheckedFile& output, uint8_t* buffer) {
  TCheckedFile source;
  try {
    OpenExisting(source, planned.source);
    // A file that changed since the scan would be stored cut or fail halfway.
    if (source.size != planned.size) {
      Diagnose(planned.source + ": changed while the archive was written; nothing was changed");
      EndRun(ExitProblems);
    }
    CopyData(source, output, planned.size, buffer);
    CloseChecked(source);
  } catch (const EInOutError& failure) {
    Diagnose(planned.source + ": " + HostMessage(failure) + "; nothing was changed");
    EndRun(ExitProblems);
  }
}

// Writes the archive anew: header, index straight after it, data in index
// order. Until the temporary takes the archive's place, the archive is as it was.
void WriteAnew(const std::string& archiveName, const std::vector<Planned>& plan, bool verbose) {
  std::vector<TIndexEntry> entries(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    SetName(entries[i], plan[i].name);
    entries[i].size = plan[i].size;
  }
  LayOutData(entries);
  std::vector<uint8_t> head;
  WriteLayoutIndex(entries, [&head](const void* bytes, int32_t count) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    head.insert(head.end(), from, from + count);
  });
  const std::unique_ptr<uint8_t[]> buffer = AllocateBuffer(TransferBlock);
  // The temporary first: the archive open for reading would keep it from being replaced.
  TCheckedFile output;
  CreateTemporary(output, archiveName);
  TCheckedFile archive;
  const bool readsArchive =
      std::any_of(plan.begin(), plan.end(), [](const Planned& p) { return p.fromArchive; });
  if (readsArchive) OpenExisting(archive, archiveName);
  WriteExact(output, head.data(), static_cast<int32_t>(head.size()));
  for (const Planned& planned : plan) {
    if (planned.fromArchive) {
      SeekTo(archive, planned.offset);
      CopyData(archive, output, planned.size, buffer.get());
    } else {
      CopyFile(planned, output, buffer.get());
      if (verbose) {
        WriteOut(planned.source);
        WriteOut(LineEnd());
      }
    }
  }
  // Closed before the replacement, which an open file would keep from happening.
  if (readsArchive) CloseChecked(archive);
  CommitTemporary(output);
}

void RefuseFolder(const std::string& archiveName) {
  if (IsExistingFolder(archiveName)) {
    Diagnose("a folder, not an archive");
    EndRun(ExitUnusable);
  }
}

}  // namespace

void AddFiles(const GobOptions& options) {
  RefuseFolder(options.archive);
  TArchiveIndex index;
  if (IsExistingFile(options.archive)) {
    TCheckedFile archive;
    index = ReadWholeIndex(archive);
    CloseChecked(archive);
  }
  std::vector<Planned> plan = Kept(index, std::vector<bool>(index.entries.size(), false));
  // Same name ignoring case: replaced in its place; otherwise appended.
  std::unordered_map<std::string, size_t> places;
  for (size_t i = 0; i < plan.size(); ++i) places.try_emplace(ComparedName(plan[i].name), i);
  for (const NewFile& file : ScanInputs(options.names, options.archive)) {
    const auto [place, added] = places.try_emplace(ComparedName(file.path), plan.size());
    if (added) plan.push_back({file.path, 0, false, 0, ""});
    // A replaced entry keeps its stored name: only its data change.
    Planned& planned = plan[place->second];
    planned = {planned.name, file.size, false, 0, file.path};
  }
  CheckLimits(plan);
  WriteAnew(options.archive, plan, options.verbose);
}

void RemoveEntries(const GobOptions& options) {
  RefuseFolder(options.archive);
  TCheckedFile archive;
  const TArchiveIndex index = ReadWholeIndex(archive);
  CloseChecked(archive);
  bool allFound = true;
  const std::vector<bool> chosen = SelectEntries(index.entries, options.names, &allFound);
  // A name that selects nothing is an error: the archive stays as it was.
  if (!allFound) EndRun(ExitProblems);
  const std::vector<Planned> plan = Kept(index, chosen);
  WriteAnew(options.archive, plan, false);
  if (options.verbose) {
    for (size_t i = 0; i < index.entries.size(); ++i) {
      if (!chosen[i]) continue;
      WriteOut(NameOf(index.entries[i]));
      WriteOut(LineEnd());
    }
  }
}

}  // namespace bundra
