// Bundra: packs the current folder tree into GOB\<TARGET>.GOB.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gob_format.h"
#include "walk.h"

namespace gobtools {

constexpr std::string_view OutputFolder = ArchivesFolder;
constexpr std::string_view ArchiveExtension = ".GOB";

// The run's tables, filled by ScanFolder and written by WriteArchive. An
// entry's offset is relative to the data region until it is written; its
// name field and its PathTable row hold the source file's path.
extern std::string TargetName;
extern int32_t EntryCount;
extern int32_t DataTotal;
extern std::array<TIndexEntry, MaxEntries> EntryTable;
// Folders the scan could not list: the run ends after the scan, without an archive.
extern int32_t UnlistedFolders;
extern std::array<std::string_view, MaxEntries> PathTable;
// The characters of PathTable's rows, side by side in one block reserved for
// the most the table can hold, so that they stay in place.
extern std::string PathText;
constexpr size_t PathTextSize = size_t{MaxEntries} * MaxNameLength;

// The whole run; returns the exit code.
int RunPacker();
// "GOB\<TargetName>.GOB", the archive written.
std::string ArchivePath();
// Scans the tree into the tables, then writes the archive.
void WriteArchive();
// Lists the files below folder ("" for the current folder) into the tables.
void ScanFolder(const std::string& folder, bool nested);

}  // namespace gobtools
