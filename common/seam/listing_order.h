// The order in which a case-insensitive file system lists a folder, for a
// half whose system lists in no fixed order.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace gobtools {

// By the bytes with a..z upper-cased, ties broken by the raw bytes.
bool ListsBefore(const std::string& a, const std::string& b);
// Puts a listing's entries in the order of ListsBefore.
void SortAsListed(std::vector<platform::FolderEntry>& entries);

}  // namespace gobtools
