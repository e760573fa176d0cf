// What the spillet tests share: expected output, and archives built field by
// field so that malformed ones can be written as easily as sound ones.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace gobtools_test {

// Lines as spillet writes them, each followed by CR LF.
inline std::string CrLfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

// An archive with its index at offset 12 and `data` straight after the
// index's entries. The entries' offsets count from the start of `data`, and
// wrap as 32-bit fields do; count need not match the entries present.
inline std::string IndexedArchive(uint32_t count, std::vector<ArchiveEntry> entries,
                                  std::string_view data) {
  const auto dataStart = static_cast<uint32_t>(16 + 136 * entries.size());
  std::string archive = ArchiveHeader(12) + Le32(count);
  for (ArchiveEntry& entry : entries) {
    entry.offset += dataStart;
    archive += IndexEntryBytes(entry);
  }
  archive.append(data);
  return archive;
}

}  // namespace gobtools_test
