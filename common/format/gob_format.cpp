/*
 * Converts the archive's header and index entries between their structs and their little-endian
 * byte layouts, field by field at the offsets named in the header file. EncodeInt32 and
 * DecodeInt32 handle every integer, going through unsigned bits so negative values keep their
 * two's-complement pattern; PutInt32 writes one into a byte field. Names stay as the fixed,
 * zero-filled 128-byte field, and NameOf and SetName convert them to and from text.
 */
#include "gob_format.h"

#include <algorithm>
#include <cstring>

namespace gobtools {

Bytes4 EncodeInt32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

int32_t DecodeInt32(const uint8_t* bytes) {
  // Each byte is widened to uint32_t before shifting, so bytes[3] << 24 cannot overflow a signed
  // int.
  const uint32_t bits = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                        uint32_t{bytes[3]} << 24;
  return static_cast<int32_t>(bits);
}

std::string NameOf(const TIndexEntry& entry) {
  const auto end = std::find(entry.name.begin(), entry.name.end(), '\0');
  return std::string(entry.name.begin(), end);
}

void SetName(TIndexEntry& entry, std::string_view path) {
  entry.name.fill('\0');
  // Longer paths are cut to the field's size and leave no terminating zero; shorter ones are
  // followed by the zeros from fill.
  std::copy_n(path.begin(), std::min<size_t>(path.size(), entry.name.size()), entry.name.begin());
}

namespace {

void PutInt32(uint8_t* field, int32_t value) {
  const Bytes4 bytes = EncodeInt32(value);
  std::copy(bytes.begin(), bytes.end(), field);
}

}  // namespace

HeaderBytes EncodeHeader(const TArchiveHeader& header) {
  HeaderBytes bytes{};
  std::copy(header.magic.begin(), header.magic.end(), bytes.begin() + MagicField);
  PutInt32(bytes.data() + VersionField, header.version);
  PutInt32(bytes.data() + IndexOffsetField, header.indexOffset);
  PutInt32(bytes.data() + EntryCountField, header.entryCount);
  return bytes;
}

TArchiveHeader DecodeHeader(const HeaderBytes& bytes) {
  TArchiveHeader header;
  std::copy_n(bytes.begin() + MagicField, header.magic.size(), header.magic.begin());
  header.version = DecodeInt32(bytes.data() + VersionField);
  header.indexOffset = DecodeInt32(bytes.data() + IndexOffsetField);
  header.entryCount = DecodeInt32(bytes.data() + EntryCountField);
  return header;
}

IndexEntryBytes EncodeIndexEntry(const TIndexEntry& entry) {
  IndexEntryBytes bytes{};
  PutInt32(bytes.data() + EntryOffsetField, entry.offset);
  PutInt32(bytes.data() + EntrySizeField, entry.size);
  std::memcpy(bytes.data() + EntryNameField, entry.name.data(), entry.name.size());
  return bytes;
}

TIndexEntry DecodeIndexEntry(const IndexEntryBytes& bytes) {
  TIndexEntry entry;
  entry.offset = DecodeInt32(bytes.data() + EntryOffsetField);
  entry.size = DecodeInt32(bytes.data() + EntrySizeField);
  std::memcpy(entry.name.data(), bytes.data() + EntryNameField, entry.name.size());
  return entry;
}

}  // namespace gobtools
