// The one writer of an archive's header and index in the layout bundra
// writes, and the positions of that layout, in bytes alone: where the bytes
// go is the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "gob_format.h"

namespace gobtools {

// A position computed as the format's signed 32-bit numbers: one past
// 2^31 - 1 is negative, and seeking there fails.
int32_t AsPosition(int64_t position);

// Where the bytes of a layout go, in order.
using ByteSink = std::function<void(const void* bytes, int32_t count)>;

// Sets each entry's offset relative to the data region, the data back to
// back in index order; gives the data's total size.
int64_t LayOutData(std::span<TIndexEntry> entries);
// The size of an archive whose data region holds dataTotal bytes.
constexpr int64_t LayoutSize(int64_t count, int64_t dataTotal) {
  return int64_t{HeaderSize} + int64_t{IndexEntrySize} * count + dataTotal;
}
// The header and the index of bundra's layout: the index straight after the
// header, each entry's offset its data-relative offset past the index.
void WriteLayoutIndex(std::span<const TIndexEntry> entries, const ByteSink& put);

}  // namespace gobtools
