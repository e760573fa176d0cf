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

constexpr uint8_t UpperByte(char c) {
  return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// A name's place in the order: its first eight upper-cased bytes as one
// number, big-endian and padded with zero bytes, which no name holds, so
// that the numbers compare as the bytes do and decide most comparisons
// alone; and its entry.
struct SortKey {
  uint64_t head = 0;
  uint32_t entry = 0;
};
constexpr size_t HeadBytes = sizeof(uint64_t);

SortKey KeyOf(const std::string& name, uint32_t entry) {
  SortKey key{0, entry};
  for (size_t k = 0; k < HeadBytes; ++k) {
    key.head = key.head << 8 | (k < name.size() ? UpperByte(name[k]) : 0);
  }
  return key;
}

// ListsBefore past the head: the bytes upper-cased, then as they are.
bool ListsBeforeAfterHead(const std::string& a, const std::string& b) {
  for (size_t k = HeadBytes; k < a.size() && k < b.size(); ++k) {
    if (UpperByte(a[k]) != UpperByte(b[k])) return UpperByte(a[k]) < UpperByte(b[k]);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

// The order of ListsBefore, with each name's key made once; the keys are
// sorted instead of the entries, which then move once.
void SortAsListed(std::vector<FolderEntry>& entries) {
  std::vector<SortKey> keys(entries.size());
  for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = KeyOf(entries[i].name, i);
  std::sort(keys.begin(), keys.end(), [&entries](const SortKey& a, const SortKey& b) {
    if (a.head != b.head) return a.head < b.head;
    return ListsBeforeAfterHead(entries[a.entry].name, entries[b.entry].name);
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(keys.size());
  for (const SortKey& key : keys) sorted.push_back(std::move(entries[key.entry]));
  entries = std::move(sorted);
}

void SortAsListed(std::vector<FolderEntry>& entries, std::string_view mask) {
  SortAsListed(entries);
  if (mask.find_first_of("*?") != std::string_view::npos) return;
  std::stable_partition(entries.begin(), entries.end(),
                        [mask](const FolderEntry& entry) { return entry.name == mask; });
}

}  // namespace gobtools
