#include "gob.h"
#include "system.h"
#include "text.h"

namespace gobtools {

namespace {

// A number right-aligned in a column wide enough for any 32-bit size.
constexpr int NumberWidth = 10;
std::string Column(int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < NumberWidth) text.insert(0, NumberWidth - text.size(), ' ');
  return text;
}

void ListJson(const std::vector<TIndexEntry>& entries, const std::vector<bool>& chosen) {
  std::string text = "[";
  bool first = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!chosen[i]) continue;
    const std::string name = NameOf(entries[i]);
    text += first ? "" : ",";
    text += LineEnd();
    text += "  {\"name\": " + JsonString(DecodedName(name)) +
            ", \"size\": " + std::to_string(entries[i].size) +
            ", \"offset\": " + std::to_string(entries[i].offset) + ", \"raw\": \"" +
            HexBytes(name) + "\"}";
    WriteOut(text);
    text.clear();
    first = false;
  }
  if (!first) text += LineEnd();
  text += "]";
  WriteLine(text);
}

// The stored bytes as they are: a name never holds a NUL byte, so a NUL ends
// each one whatever else it holds (a line end, a quote, a byte above 0x7F).
void ListNames(const std::vector<TIndexEntry>& entries, const std::vector<bool>& chosen) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!chosen[i]) continue;
    WriteOut(NameOf(entries[i]));
    WriteOut(std::string_view("\0", 1));
  }
}

}  // namespace

void ListArchive(const GobOptions& options) {
  TCheckedFile archive;
  const TArchiveIndex index = ReadWholeIndex(archive, CutIndex::Read);
  CloseChecked(archive);
  const std::vector<bool> chosen = SelectEntries(index.entries, options.names);
  if (options.json) return ListJson(index.entries, chosen);
  if (options.nullEnded) return ListNames(index.entries, chosen);
  int64_t count = 0;
  int64_t total = 0;
  for (size_t i = 0; i < index.entries.size(); ++i) {
    if (!chosen[i]) continue;
    const TIndexEntry& entry = index.entries[i];
    std::string line = Column(entry.size) + "  ";
    if (options.longList) line += Column(entry.offset) + "  ";
    WriteLine(line + Shown(NameOf(entry)));
    ++count;
    total += entry.size;
  }
  std::string last = Column(total) + "  ";
  if (options.longList) last += std::string(NumberWidth, ' ') + "  ";
  WriteLine(last + std::to_string(count) + (count == 1 ? " entry" : " entries"));
}

}  // namespace gobtools
