// The layer's pure parts, in-process.
#include "system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "listing_order.h"

using namespace gobtools;

namespace {

using Words = std::vector<std::string>;

// The cases fix how a line splits. A quote starts or ends a quoted run inside a word without
// ending it, so a"b c"d gives ab cd. Control bytes such as 0x01 and 0x1F part words like blanks. A
// zero byte ends the line, and a backslash escapes nothing.
TEST(SplitCommandLine, SplitsAsTheWindowsRunTimeDoes) {
  struct Case {
    std::string line;
    Words words;  // the program's own name first
  };
  // An empty line gives no words at all, not even the program's name.
  const Case cases[] = {
      {"prog \"my data\" x", {"prog", "my data", "x"}},
      {"prog \"\"", {"prog"}},
      {"prog \"\" x", {"prog", "x"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog ab\"c d\"e", {"prog", "abc de"}},
      {"prog \"a\"\"b\"", {"prog", "ab"}},
      {"prog a \"", {"prog", "a"}},
      {"prog\ta\tb", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\bundra.exe\" x", {"C:\\Program Files\\bundra.exe", "x"}},
      {"  prog   x  ", {"prog", "x"}},
      {"prog \x01x\x1F y", {"prog", "x", "y"}},
      {"prog \xE9t\xE9", {"prog", "\xE9t\xE9"}},
      {"prog \"unclosed run", {"prog", "unclosed run"}},
      {std::string("prog a\0b", 8), {"prog", "a"}},
      {"", {}},
      // Empty pairs where an argument would begin, however many, make none.
      {"prog \"\" \"\" x", {"prog", "x"}},
      {"prog \"\"\"\"x", {"prog", "x"}},
      {"prog \"\"", {"prog"}},
      // A quoted run that is not an empty pair at the start keeps its blanks.
      {"prog \" \"", {"prog", " "}},
      {"prog a\"\" b", {"prog", "a", "b"}},
      {"prog a\"", {"prog", "a"}},
      {"prog \"a\tb\" c", {"prog", "a\tb", "c"}},
      {"prog \"x\"\"", {"prog", "x"}},
      {"\"my prog\"", {"my prog"}},
      {"prog \\\"a b\\\"", {"prog", "\\a b\\"}},  // no escape character
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

// Only a..z change, so 0xE9 and the other bytes above 0x7F stay as they are whatever the locale.
TEST(UpperAscii, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperAscii("data.gob"), "DATA.GOB");
  EXPECT_EQ(UpperAscii("\xE9t\xE9_z{"), "\xE9T\xE9_Z{");
  EXPECT_EQ(UpperAscii(""), "");
  // Every byte: only a..z move, by 0x20; the zero byte and 0x80..0xFF stay.
  std::string all;
  // All 256 bytes, zero among them, go in one string. The size check then shows that a zero byte
  // does not cut the result short.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string upper = UpperAscii(all);
  ASSERT_EQ(upper.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
    // For example 'z' (0x7A) must become 0x5A, while '{' (0x7B), just past it, stays 0x7B.
    const int expected = byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte;
    EXPECT_EQ(static_cast<uint8_t>(upper[byte]), expected) << byte;
  }
}

// A listing sorted at once comes in the order of ListsBefore, compared two
// names at a time: names alike in their first eight bytes, in case only, in
// length only, and with bytes above 0x7F.
TEST(SortAsListed, GivesTheOrderOfListsBefore) {
  // The fixed seed draws the same 2000 listings on every run, so a failure repeats.
  std::mt19937 random(7);
  // '_' lies between upper- and lower-case letters in byte order and '~' above them, so any
  // folding of case would show up in the order.
  const std::string letters = "aAbB.\x7F\xE9_~";
  for (int round = 0; round < 2000; ++round) {
    std::vector<platform::FolderEntry> entries(random() % 40);
    for (platform::FolderEntry& entry : entries) {
      // Half the names begin with FILE0000, so many are alike in their first eight bytes.
      entry.name = random() % 2 == 0 ? "FILE0000" : "";
      // A FILE0000 name drawn a length of 8 or less gets nothing added, which also gives duplicate
      // names.
      for (size_t length = 1 + random() % 12; entry.name.size() < length;) {
        entry.name += letters[random() % letters.size()];
      }
    }
    std::vector<std::string> expected;
    for (const platform::FolderEntry& entry : entries) expected.push_back(entry.name);
    // std::sort with ListsBefore as the comparison gives the expected order, which SortAsListed
    // must match name for name.
    std::sort(expected.begin(), expected.end(), ListsBefore);
    SortAsListed(entries);
    std::vector<std::string> sorted;
    for (const platform::FolderEntry& entry : entries) sorted.push_back(entry.name);
    ASSERT_EQ(sorted, expected);
  }
}

TEST(FormatInteger, SignedDecimalWithoutPadding) {
  EXPECT_EQ(FormatInteger(0), "0");
  EXPECT_EQ(FormatInteger(-1), "-1");
  EXPECT_EQ(FormatInteger(900), "900");
  // INT32_MIN has no positive counterpart in int32_t, so this checks that the most negative value
  // still prints whole.
  EXPECT_EQ(FormatInteger(INT32_MIN), "-2147483648");
  EXPECT_EQ(FormatInteger(INT32_MAX), "2147483647");
}

// Codes with a row give its text, and any other code, negative ones too, gives "I/O error" and the
// code in decimal, as with 32.
TEST(MessageFor, TableRowsAndTheGenericForm) {
  const std::pair<int32_t, const char*> rows[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {32, "I/O error 32"},
      {131, "I/O error 131"},
      {-7, "I/O error -7"},
  };
  for (const auto& [code, message] : rows) EXPECT_EQ(MessageFor(code), message) << code;
}

// The address prints as eight upper-case hex digits. A dot follows the message only when the
// message is not empty and does not already end in one.
TEST(FailureReport, BytesOfTheTwoLines) {
  const EInOutError failure(2, 0x0040ABCD);
  EXPECT_EQ(FormatFailureReport(failure, "bundra"),
            "Exception EInOutError in module bundra at 0040ABCD.\nFile not found.");
  const EOutOfMemory noMemory(0x00401000);
  EXPECT_EQ(FormatFailureReport(noMemory, "spillet"),
            "Exception EOutOfMemory in module spillet at 00401000.\nOut of memory.");
  const Exception dotted("Ends with a dot.", 0xDEADBEEF);
  EXPECT_EQ(FormatFailureReport(dotted, "x"),
            "Exception Exception in module x at DEADBEEF.\nEnds with a dot.");
  // An empty message leaves the second line empty, with no dot.
  const Exception empty("", 1);
  EXPECT_EQ(FormatFailureReport(empty, "x"), "Exception Exception in module x at 00000001.\n");
}

TEST(FailureReport, AddressesTellSitesApartAndAreStable) {
  const Site first = Site::current();
  const Site second = Site::current();
  // Two calls on separate lines must give different addresses, so that reports tell the sites
  // apart.
  EXPECT_NE(AddressOf(first), AddressOf(second));
  EXPECT_EQ(AddressOf(first), AddressOf(first));
}

}  // namespace
