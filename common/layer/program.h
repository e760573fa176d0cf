// Steps that the programs take in the same way.
#pragma once

#include <cstdint>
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
bool PrepareEntryFile(TPreparedFile& prepared, std::string_view name, std::string_view separators);

}  // namespace gobtools
