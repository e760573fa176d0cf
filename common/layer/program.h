// Steps that the programs take in the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system.h"

namespace gobtools {

// The title line, the three attribution lines and an empty line.
void WriteBanner(std::string_view title);

// Ends the run with a line and exit code 1 when an archive's name is longer
// than an opening uses: cut, it would name another file.
void RefuseCutArchiveName(std::string_view name, const Site& site = Site::current());

// Copies size bytes from one file's position to the other's, in whole
// TransferBlock blocks and then the remainder, with the outcome of each block
// read then written; the system may copy the whole blocks in one stretch.
// A size below 1 copies nothing.
void CopyData(TCheckedFile& from, TCheckedFile& to, int32_t size, uint8_t* buffer);

// Prepares the file an entry is written to (PrepareFresh). When the opening
// finds a folder missing, the folders before each separator are made, from
// left to right, and the name is opened again: spillet takes "\" alone, as
// stored names use it; gob takes "/" too. Gives false when the name leads
// outside the root.
bool PrepareEntryFile(Root& root, TPreparedFile& prepared, std::string_view name,
                      std::string_view separators);
bool PrepareEntryFile(TPreparedFile& prepared, std::string_view name, std::string_view separators);

// An entry's file written under a temporary name beside its own, and given
// its own only once whole: a run interrupted or failed meanwhile leaves the
// file as it was, or absent, never cut short or empty.
struct TWholeFile {
  Root* root = nullptr;   // where its names are resolved and its temporary noted
  std::string name;       // the file's own name, beneath the root
  std::string temporary;  // the temporary's name, beside it
  std::string removed;    // the temporary's host path, removed unless the file is placed
  TCheckedFile file;      // the temporary, open for writing
};
// Makes the temporary (and the folders on its way, as PrepareEntryFile);
// false when the name leads outside the root, and nothing was made.
bool CreateWhole(Root& root, TWholeFile& whole, std::string_view name, std::string_view separators,
                 const Site& site = Site::current());
enum class PlaceOutcome {
  Placed,   // the file has its name
  Kept,     // not replacing: a file had the name, which stays as it was
  Outside,  // the name leads outside the root by now: nothing was placed
};
// Closes the temporary and gives it the file's name, where PrepareEntryFile
// would write it: replacing a file of that name, or not; raises what an
// opening of that name for writing would raise. Unless Placed, the
// temporary is gone.
PlaceOutcome PlaceWhole(TWholeFile& whole, bool replace, const Site& site = Site::current());
// Closes and removes the temporary, after a failure.
void AbandonWhole(TWholeFile& whole);

}  // namespace gobtools
