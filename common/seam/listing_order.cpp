#include "listing_order.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "letter_case.h"

namespace gobtools {

using platform::FolderEntry;

bool ListsBefore(const std::string& a, const std::string& b) {
  const std::string upperA = UpperAscii(a);
  const std::string upperB = UpperAscii(b);
  const auto asBytes = [](const std::string& s) {
    return std::basic_string_view<unsigned char>(reinterpret_cast<const unsigned char*>(s.data()),
                                                 s.size());
  };
  if (upperA != upperB) return asBytes(upperA) < asBytes(upperB);
  return asBytes(a) < asBytes(b);
}

// The order of ListsBefore, with each name upper-cased once rather than at
// every comparison (strings compare their bytes as unsigned).
void SortAsListed(std::vector<FolderEntry>& entries) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keys.emplace_back(UpperAscii(entries[i].name), i);
  std::sort(keys.begin(), keys.end(), [&entries](const auto& a, const auto& b) {
    const int compared = a.first.compare(b.first);
    if (compared != 0) return compared < 0;
    return entries[a.second].name < entries[b.second].name;
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(keys.size());
  for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
  entries = std::move(sorted);
}

void SortAsListed(std::vector<FolderEntry>& entries, std::string_view mask) {
  SortAsListed(entries);
  if (mask.find_first_of("*?") != std::string_view::npos) return;
  std::stable_partition(entries.begin(), entries.end(),
                        [mask](const FolderEntry& entry) { return entry.name == mask; });
}

}  // namespace gobtools
