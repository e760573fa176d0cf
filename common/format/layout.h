// The one writer of an archive's header and index in the layout bundra
// writes, and the positions of that layout, in bytes alone: where the bytes
// go is the caller's.
#pragma once

#include <cstdint>
#include <functional>

#include "gob_format.h"

namespace gobtools {

// A position computed as the format's signed 32-bit numbers: one past
// 2^31 - 1 is negative, and seeking there fails.
int32_t AsPosition(int64_t position);

// Where the bytes of a layout go, in order.
using ByteSink = std::function<void(const void* bytes, int32_t count)>;

// The size of an archive whose data region holds dataTotal bytes.
constexpr int64_t LayoutSize(int64_t count, int64_t dataTotal) {
  return int64_t{HeaderSize} + int64_t{IndexEntrySize} * count + dataTotal;
}
// Entry i (from 0) of an archive to be written, its name and size; its
// offset is the layout's to set.
using EntryAt = std::function<TIndexEntry(int32_t i)>;
// The header and the index of bundra's layout for count entries: the index
// straight after the header, the data back to back in index order straight
// after the index.
void WriteLayoutIndex(int32_t count, const EntryAt& entryAt, const ByteSink& put);

}  // namespace gobtools
