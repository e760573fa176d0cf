#include "layout.h"

namespace gobtools {

int32_t AsPosition(int64_t position) {
  return static_cast<int32_t>(static_cast<uint32_t>(position));
}

int64_t LayOutData(std::span<TIndexEntry> entries) {
  int64_t total = 0;
  for (TIndexEntry& entry : entries) {
    entry.offset = static_cast<int32_t>(total);
    total += entry.size;
  }
  return total;
}

void WriteLayoutIndex(std::span<const TIndexEntry> entries, const ByteSink& put) {
  TArchiveHeader header;
  header.entryCount = static_cast<int32_t>(entries.size());
  put(EncodeHeader(header).data(), HeaderSize);
  const int32_t dataStart = DataStart(header.entryCount);
  for (const TIndexEntry& entry : entries) {
    TIndexEntry stored = entry;
    stored.offset = dataStart + entry.offset;
    put(EncodeIndexEntry(stored).data(), IndexEntrySize);
  }
}

}  // namespace gobtools
