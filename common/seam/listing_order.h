// The order in which a case-insensitive file system lists a folder, for a
// half whose system lists in no fixed order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace gobtools {

// By the bytes with a..z upper-cased, ties broken by the raw bytes.
bool ListsBefore(const std::string& a, const std::string& b);
// Puts a listing's entries in the order of ListsBefore.
void SortAsListed(std::vector<platform::FolderEntry>& entries);
// The same for the entries that matched a mask; where the mask is a plain
// name (no wildcard), the entry of that very name comes first: it is the
// one meant, and its variants in another letter case only follow it.
void SortAsListed(std::vector<platform::FolderEntry>& entries, std::string_view mask);

}  // namespace gobtools
