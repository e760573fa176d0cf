/*
 * Parses JSON text into a Json tree for the tests, and reports text that is not JSON as a test
 * failure instead of letting an exception escape. Reader walks the string once with a single byte
 * cursor. Value looks at the first non-blank character to choose the kind and recurses for array
 * items and object members. Take, Expect and Word move the cursor only on a match. Malformed input
 * throws std::runtime_error naming the byte offset, and ParseJson catches it and returns a default
 * Json.
 */
#include <cstdlib>
#include <stdexcept>

#include "gob_support.h"

namespace gobtools_test {

namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  Json Document() {
    Json value = Value();
    Blank();
    // Whitespace after the top-level value is allowed and anything else fails, so "[1] x" is
    // refused at the offset of the x.
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + " at byte " + std::to_string(at_));
  }
  void Blank() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Skips whitespace before looking, so callers need not call Blank first; on no match the cursor
  // is left after the skipped blanks.
  bool Take(char c) {
    Blank();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected ") + c);
  }
  void Word(const std::string& word) {
    // Value calls this only with the cursor inside the text; a short tail such as "tru" compares
    // unequal and fails.
    if (text_.compare(at_, word.size(), word) != 0) Fail("expected " + word);
    at_ += word.size();
  }

  // Writes a code point below 0x10000 as one, two or three UTF-8 bytes, which covers every value
  // four hex digits can give.
  static void AppendUtf8(std::string& out, unsigned c) {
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

  std::string String() {
    Expect('"');
    std::string out;
    while (true) {
      if (at_ >= text_.size()) Fail("unterminated string");
      // Bytes from 0x20 upward, UTF-8 sequences included, are copied unchanged; bytes below 0x20
      // are refused and must arrive escaped.
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) Fail("unterminated escape");
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) Fail("short \\u escape");
          const std::string hex = text_.substr(at_, 4);
          if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Fail("bad \\u escape");
          }
          AppendUtf8(out, static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16)));
          at_ += 4;
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }

  Json Value() {
    Blank();
    if (at_ >= text_.size()) Fail("no value");
    Json value;
    const char c = text_[at_];
    if (c == '{') {
      value.kind = Json::Kind::Object;
      ++at_;
      // An empty object or array returns at once; otherwise members are read while a comma
      // follows, and the closing bracket must then come.
      if (Take('}')) return value;
      do {
        Blank();
        std::string key = String();
        Expect(':');
        // Names and values are pushed in pairs, so index i of memberNames belongs to index i of
        // memberValues; a repeated name is kept twice, in order.
        value.memberNames.push_back(std::move(key));
        value.memberValues.push_back(Value());
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      value.kind = Json::Kind::Array;
      ++at_;
      if (Take(']')) return value;
      do {
        value.items.push_back(Value());
      } while (Take(','));
      Expect(']');
    } else if (c == '"') {
      value.kind = Json::Kind::String;
      value.text = String();
    } else if (c == 't' || c == 'f') {
      value.kind = Json::Kind::Bool;
      value.boolean = c == 't';
      Word(c == 't' ? "true" : "false");
    } else if (c == 'n') {
      // null sets no kind, leaving the value as default-constructed.
      Word("null");
    } else {
      // Only an optional minus and a run of digits are taken: "-12" gives strtod("-12") = -12,
      // while a lone "-" or any other character here fails as a bad number.
      const size_t start = at_;
      if (text_[at_] == '-') ++at_;
      const size_t digits = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == digits) Fail("bad number");
      value.kind = Json::Kind::Number;
      value.number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    }
    return value;
  }

  // Only a reference, so the string given to the constructor must outlive the Reader, as it does
  // in ParseJson, where the Reader is a temporary within one expression.
  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

Json ParseJson(const std::string& text) {
  try {
    return Reader(text).Document();
  } catch (const std::exception& failure) {
    // A nonfatal gtest failure: the test goes on with a default Json, and the whole text is
    // printed beside the byte offset.
    ADD_FAILURE() << "not JSON: " << failure.what() << "\n" << text;
    return {};
  }
}

}  // namespace gobtools_test
