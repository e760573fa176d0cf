#include "text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "path_parts.h"

namespace gobtools {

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
constexpr char32_t Delete = 0x7F;
constexpr char32_t C1End = 0xA0;  // the C1 controls are U+0080 to U+009F
constexpr char32_t LastCodePoint = 0x10FFFF;
constexpr char32_t SurrogateStart = 0xD800;
constexpr char32_t SurrogateEnd = 0xE000;
constexpr char Replacement = '?';

bool IsControl(char32_t c) {
  return c < 0x20 || c == Delete || (c >= HighStart && c < C1End);
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character that starts at bytes[at], moving at past it; none when the
// bytes there are not UTF-8 (a stray or missing continuation byte, an
// overlong form, a surrogate, or beyond U+10FFFF).
std::optional<char32_t> NextUtf8(std::string_view bytes, size_t& at) {
  const auto lead = static_cast<uint8_t>(bytes[at]);
  size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (bytes.size() - at < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  constexpr std::array<char32_t, 5> Smallest = {0, 0, 0x80, 0x800, 0x10000};
  if (c < Smallest[length] || c > LastCodePoint || (c >= SurrogateStart && c < SurrogateEnd)) {
    return std::nullopt;
  }
  at += length;
  return c;
}

char32_t FromWindows1252(uint8_t byte) {
  if (byte >= HighStart && byte < HighStart + Windows1252High.size()) {
    return Windows1252High[byte - HighStart];
  }
  return byte;  // ASCII, and from 0xA0 the same as Latin-1
}

bool showDecoded = false;

// Whether the bytes are valid UTF-8 holding at least one byte above 0x7F.
bool IsUtf8Name(std::string_view bytes) {
  bool high = false;
  for (size_t at = 0; at < bytes.size();) {
    high = high || static_cast<uint8_t>(bytes[at]) >= HighStart;
    if (!NextUtf8(bytes, at)) return false;
  }
  return high;
}

}  // namespace

std::string DecodedPart(std::string_view stored) {
  if (IsUtf8Name(stored)) return std::string(stored);
  std::string out;
  for (const char c : stored) AppendUtf8(out, FromWindows1252(static_cast<uint8_t>(c)));
  return out;
}

std::string DecodedName(std::string_view stored) {
  // Each part on its own: a folder stored in UTF-8 keeps its spelling
  // beside a file whose name is Windows-1252.
  std::string out;
  AnyPart(stored, AnySeparator, [&out, stored](std::string_view part) {
    out += DecodedPart(part);
    const size_t end = static_cast<size_t>(part.data() - stored.data()) + part.size();
    if (end < stored.size()) out += stored[end];
    return false;
  });
  return out;
}

std::string ShownName(std::string_view stored, bool utf8) {
  std::string out;
  if (!utf8) {
    // Bytes from 0x80 are no control characters in a character set other than UTF-8.
    for (const char c : stored) {
      out += static_cast<uint8_t>(c) < HighStart && IsControl(static_cast<uint8_t>(c)) ? Replacement
                                                                                       : c;
    }
    return out;
  }
  const std::string text = DecodedName(stored);
  for (size_t at = 0; at < text.size();) {
    const char32_t c = *NextUtf8(text, at);  // decoded text is UTF-8
    if (IsControl(c)) {
      out += Replacement;
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

void ShowNamesDecoded(bool utf8) {
  showDecoded = utf8;
}

std::string Shown(std::string_view name) {
  return ShownName(name, showDecoded);
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    const std::optional<char32_t> c = NextUtf8(utf8, at);
    if (!c) {
      out += utf8[at++];  // not reached for decoded names
      continue;
    }
    switch (*c) {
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
        if (IsControl(*c)) {
          // A control character is at most U+009F: four hex digits.
          constexpr char Hex[] = "0123456789abcdef";
          const auto code = static_cast<unsigned>(*c);
          out += "\\u00";
          out += Hex[(code >> 4) & 0xF];
          out += Hex[code & 0xF];
        } else {
          out.append(utf8.substr(start, at - start));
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

}  // namespace gobtools
