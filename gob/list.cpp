#include <array>
#include <cstdio>

#include "gob.h"
#include "system.h"

namespace bundra {

namespace {

// Windows-1252's characters at 0x80 to 0x9F; the five bytes it leaves
// undefined stand for the control characters of the same number, as Windows
// itself decodes them.
constexpr std::array<char32_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};
constexpr uint8_t HighStart = 0x80;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A number right-aligned in a column wide enough for any 32-bit size.
constexpr int NumberWidth = 10;
std::string Column(int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < NumberWidth) text.insert(0, NumberWidth - text.size(), ' ');
  return text;
}

void WriteLine(const std::string& line) {
  WriteOut(line);
  WriteOut(LineEnd());
}

void ListJson(const std::vector<TIndexEntry>& entries, const std::vector<bool>& chosen) {
  std::string text = "[";
  bool first = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!chosen[i]) continue;
    const std::string name = NameOf(entries[i]);
    text += first ? "" : ",";
    text += LineEnd();
    text += "  {\"name\": " + JsonString(Utf8FromWindows1252(name)) +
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

std::string Utf8FromWindows1252(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= HighStart && byte < HighStart + Windows1252High.size()) {
      AppendUtf8(out, Windows1252High[byte - HighStart]);
    } else {
      AppendUtf8(out, byte);  // ASCII, and from 0xA0 the same as Latin-1
    }
  }
  return out;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<uint8_t>(c) < 0x20) {
          std::array<char, 7> escaped{};
          std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
          out += escaped.data();
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string HexBytes(std::string_view bytes) {
  constexpr std::string_view Digits = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    out += Digits[byte >> 4];
    out += Digits[byte & 0x0F];
  }
  return out;
}

void ListArchive(const GobOptions& options) {
  TCheckedFile archive;
  const TArchiveIndex index = ReadWholeIndex(archive);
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
    WriteLine(line + NameOf(entry));
    ++count;
    total += entry.size;
  }
  std::string last = Column(total) + "  ";
  if (options.longList) last += std::string(NumberWidth, ' ') + "  ";
  WriteLine(last + std::to_string(count) + (count == 1 ? " entry" : " entries"));
}

}  // namespace bundra
