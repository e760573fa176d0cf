/*
 * Writes header and index through a caller's sink, and narrows positions to the format's signed
 * fields.
 */
#include "layout.h"

namespace gobtools {

int32_t AsPosition(int64_t position) {
  return static_cast<int32_t>(static_cast<uint32_t>(position));
}

void WriteLayoutIndex(int32_t count, const EntryAt& entryAt, const ByteSink& put) {
  TArchiveHeader header;
  header.entryCount = count;
  put(EncodeHeader(header).data(), HeaderSize);
  int64_t offset = DataStart(count);
  for (int32_t i = 0; i < count; ++i) {
    TIndexEntry stored = entryAt(i);
    // With 2 entries data starts at 288; each offset adds the previous sizes.
    stored.offset = static_cast<int32_t>(offset);
    offset += stored.size;
    put(EncodeIndexEntry(stored).data(), IndexEntrySize);
  }
}

}  // namespace gobtools
