// The GOB version 2 archive: a 16-byte header, an index of fixed-size
// entries, then the entries' data back to back. All integers are 32-bit
// little-endian; the programs treat them as signed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gobtools {

constexpr int32_t MaxEntries = 8192;
constexpr int32_t MaxNameLength = 128;
constexpr int32_t TransferBlock = 64000;

// The header, at offset 0: magic "GOB " and version 20, the index offset,
// and, where a writer puts the index straight after it, the entry count.
constexpr std::array<uint8_t, 4> Magic = {0x47, 0x4F, 0x42, 0x20};
constexpr int32_t Version = 0x14;
constexpr int32_t MagicField = 0;
constexpr int32_t VersionField = 4;
constexpr int32_t IndexOffsetField = 8;
constexpr int32_t HeaderSize = 16;
// The index: the entry count, then the entries, each IndexEntrySize bytes.
constexpr int32_t IndexOffset = 12;  // where the writer puts it: straight after its offset field
// In the header bytes as the writer lays them out, the index's first field.
constexpr int32_t EntryCountField = IndexOffset;
constexpr int32_t EntryCountSize = 4;
constexpr int32_t IndexEntrySize = 136;
// Within an index entry.
constexpr int32_t EntryOffsetField = 0;
constexpr int32_t EntrySizeField = 4;
constexpr int32_t EntryNameField = 8;
constexpr int32_t MaxArchiveSize = INT32_MAX;  // offsets are signed 32-bit fields

// The header as the writer writes it: magic, version, index offset and count.
struct TArchiveHeader {
  std::array<uint8_t, 4> magic = Magic;
  int32_t version = Version;
  int32_t indexOffset = IndexOffset;
  int32_t entryCount = 0;
};

struct TIndexEntry {
  int32_t offset = 0;
  int32_t size = 0;
  std::array<char, MaxNameLength> name{};  // zero-filled; no terminator at 128 characters
};

using Bytes4 = std::array<uint8_t, 4>;
using HeaderBytes = std::array<uint8_t, HeaderSize>;
using IndexEntryBytes = std::array<uint8_t, IndexEntrySize>;

Bytes4 EncodeInt32(int32_t value);
int32_t DecodeInt32(const uint8_t* bytes);

// The name field's text: its bytes up to the first zero, or all 128.
std::string NameOf(const TIndexEntry& entry);
// Fills the name field with the path and zero bytes; the path holds at most 128 characters.
void SetName(TIndexEntry& entry, std::string_view path);

HeaderBytes EncodeHeader(const TArchiveHeader& header);
TArchiveHeader DecodeHeader(const HeaderBytes& bytes);

// Where entry i (from 1) of an index at indexOffset lies; 64 bits wide, since
// a reader's index may lie anywhere.
constexpr int64_t IndexEntryPosition(int32_t indexOffset, int64_t i) {
  return int64_t{indexOffset} + EntryCountSize + int64_t{IndexEntrySize} * (i - 1);
}
// Where the writer puts the first entry's data, after a count entries' index.
constexpr int32_t DataStart(int32_t count) {
  return HeaderSize + IndexEntrySize * count;
}

IndexEntryBytes EncodeIndexEntry(const TIndexEntry& entry);
TIndexEntry DecodeIndexEntry(const IndexEntryBytes& bytes);

}  // namespace gobtools
