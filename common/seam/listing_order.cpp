#include "listing_order.h"

#include <algorithm>
#include <cstdint>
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

namespace {

// A name's place in the order: its first eight upper-cased bytes as one
// number, which decides most comparisons alone, and its entry.
struct SortKey {
  uint64_t head = 0;
  uint32_t entry = 0;
};
constexpr size_t HeadBytes = sizeof(uint64_t);

}  // namespace

// The order of ListsBefore. Every name is upper-cased once, into one block;
// the keys are sorted instead of the entries, which then move once.
void SortAsListed(std::vector<FolderEntry>& entries) {
  std::string upper;
  std::vector<uint32_t> starts(entries.size() + 1);
  for (size_t i = 0; i < entries.size(); ++i) {
    starts[i] = static_cast<uint32_t>(upper.size());
    upper += entries[i].name;
  }
  starts[entries.size()] = static_cast<uint32_t>(upper.size());
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const auto upperOf = [&upper, &starts](uint32_t i) {
    return std::string_view(upper).substr(starts[i], starts[i + 1] - starts[i]);
  };
  std::vector<SortKey> keys(entries.size());
  for (uint32_t i = 0; i < keys.size(); ++i) {
    const std::string_view name = upperOf(i);
    // Big-endian, a short name padded with zero bytes, which no name holds:
    // the numbers compare as the bytes do.
    for (size_t k = 0; k < HeadBytes; ++k) {
      keys[i].head = keys[i].head << 8 | (k < name.size() ? static_cast<uint8_t>(name[k]) : 0);
    }
    keys[i].entry = i;
  }
  // string_view compares its bytes as unsigned, as ListsBefore does.
  std::sort(keys.begin(), keys.end(), [&upperOf, &entries](const SortKey& a, const SortKey& b) {
    if (a.head != b.head) return a.head < b.head;
    const int compared = upperOf(a.entry).compare(upperOf(b.entry));
    if (compared != 0) return compared < 0;
    return entries[a.entry].name < entries[b.entry].name;
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(keys.size());
  for (const SortKey& key : keys) sorted.push_back(std::move(entries[key.entry]));
  entries = std::move(sorted);
}

}  // namespace gobtools
