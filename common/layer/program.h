// Steps that the programs take in the same way.
#pragma once

#include <cstdint>
#include <string_view>

#include "system.h"

namespace gobtools {

// The title line, the three attribution lines and an empty line.
void WriteBanner(std::string_view title);

// Copies size bytes from one file's position to the other's, in whole
// TransferBlock blocks and then the remainder, with the outcome of each block
// read then written; the system may copy the whole blocks in one stretch.
// A size below 1 copies nothing.
void CopyData(TCheckedFile& from, TCheckedFile& to, int32_t size, uint8_t* buffer);

// One MakeFolder call for the part of a name before each of its separators,
// from left to right: spillet takes "\" alone, as stored names use it; gob
// takes "/" too.
void MakeFolders(std::string_view name, std::string_view separators);

// Prepares the file an entry is written to (PrepareFresh), making the
// folders before each separator only when the opening finds one missing.
// Gives false when the name leads outside the root.
bool PrepareEntryFile(TPreparedFile& prepared, std::string_view name, std::string_view separators);

}  // namespace gobtools
