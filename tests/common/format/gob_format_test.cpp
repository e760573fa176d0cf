#include "gob_format.h"

#include <gtest/gtest.h>

#include "name_rules.h"

using namespace gobtools;

namespace {

TEST(GobFormat, Int32FieldsAreLittleEndianAndSigned) {
  const Bytes4 bytes = EncodeInt32(0x01020304);
  EXPECT_EQ(bytes, (Bytes4{4, 3, 2, 1}));
  const uint8_t minusOne[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DecodeInt32(minusOne), -1);
  const uint8_t twoToThe31[] = {0x00, 0x00, 0x00, 0x80};
  EXPECT_EQ(DecodeInt32(twoToThe31), INT32_MIN);
}

TEST(GobFormat, NameFieldTakesBytesUpToFirstZeroOrAll128) {
  TIndexEntry entry;
  SetName(entry, "3DO\\KY.3DO");
  EXPECT_EQ(NameOf(entry), "3DO\\KY.3DO");
  EXPECT_EQ(entry.name[10], '\0');
  EXPECT_EQ(entry.name[127], '\0');

  const std::string full(128, 'x');
  SetName(entry, full);
  EXPECT_EQ(NameOf(entry), full);

  SetName(entry, "");
  EXPECT_EQ(NameOf(entry), "");
}

TEST(GobFormat, IndexEntryRoundTripsThrough136Bytes) {
  TIndexEntry entry;
  entry.offset = 152;
  entry.size = -1;
  SetName(entry, "A.TXT");
  const IndexEntryBytes bytes = EncodeIndexEntry(entry);
  EXPECT_EQ(bytes[0], 152);
  EXPECT_EQ(bytes[4], 0xFF);
  EXPECT_EQ(bytes[8], 'A');
  const TIndexEntry back = DecodeIndexEntry(bytes);
  EXPECT_EQ(back.offset, 152);
  EXPECT_EQ(back.size, -1);
  EXPECT_EQ(NameOf(back), "A.TXT");
}

TEST(GobFormat, UnsafeNamesAreThoseThatLeaveTheFolder) {
  struct Case {
    const char* name;
    bool unsafe;
  };
  const Case cases[] = {
      {"A.TXT", false},      {"3DO\\KY.3DO", false}, {"", false},       {"..A", false},
      {"A..\\B", false},     {".\\A", false},        {"a/b", false},    {"\\A.TXT", true},
      {"/etc/passwd", true}, {"C:\\X.DAT", true},    {"c:X.DAT", true}, {"..", true},
      {"..\\X", true},       {"A\\..\\..\\X", true}, {"A/../X", true},  {"A\\..", true},
      {"A\\...\\X", true},   {"A\\.. \\X", true},    {"1:X", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUnsafeName(c.name), c.unsafe) << c.name;
}

// The one verdict every reader follows; what each reader then does is the
// table of stored names in the gob tests.
TEST(GobFormat, StoredNamesAreJudgedOnce) {
  struct Case {
    const char* name;
    StoredName verdict;
    bool windowsRefuses = false;
  };
  const Case cases[] = {
      {"A.TXT", StoredName::File},
      {"3DO\\KY.3DO", StoredName::File},
      {"A\\.\\B", StoredName::File},
      {"A\\\\B", StoredName::File},
      {"", StoredName::Empty},
      {"..\\X", StoredName::LeadsOutside},
      {"C:X", StoredName::LeadsOutside, true},
      {"\\", StoredName::LeadsOutside},
      {".", StoredName::Itself},
      {".\\.", StoredName::Itself},
      {"./", StoredName::Itself},
      {"SUB\\", StoredName::Folder},
      {"SUB/", StoredName::Folder},
      {"SUB\\.", StoredName::Folder},
      {"A\\B\\\\", StoredName::Folder},
      {"a<b", StoredName::File, true},
      {"SUB\\x:y", StoredName::File, true},
      {"q\"|>", StoredName::File, true},
      {"tab\t", StoredName::File, true},
      {"del\x7F", StoredName::File},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeStoredName(c.name), c.verdict) << c.name;
    EXPECT_EQ(IsWindowsOnlyRefused(c.name), c.windowsRefuses) << c.name;
  }
}

}  // namespace

namespace {

// Which pair of stored paths a file system ignoring case cannot hold apart;
// earlier and later by their place in the list.
TEST(GobFormat, CaseClashesAreEqualNamesAndFilesWhereFoldersAreNeeded) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::optional<std::pair<size_t, size_t>> clash;
    size_t passedOverBelow = 0;  // a clash whose later path lies below this is passed over
  };
  const Case cases[] = {
      {"none", {"a.txt", "b.txt", "sub\\a.txt"}, std::nullopt},
      {"equal ignoring case", {"A.txt", "b", "a.TXT"}, std::pair<size_t, size_t>{0, 2}},
      {"in folders of either case", {"Sub\\x", "SUB\\X"}, std::pair<size_t, size_t>{0, 1}},
      {"once \".\" parts are dropped", {"Sub\\.\\x", "SUB\\X"}, std::pair<size_t, size_t>{0, 1}},
      {"folders differing in case only", {"Sub\\x", "SUB\\y", "sub\\z"}, std::nullopt},
      {"a file where a folder is needed", {"a\\b", "c", "A"}, std::pair<size_t, size_t>{0, 2}},
      {"a file where a folder is needed, deeper",
       {"d\\E", "d\\e\\f"},
       std::pair<size_t, size_t>{0, 1}},
      {"either separator", {"x/y", "X\\Y"}, std::pair<size_t, size_t>{0, 1}},
      {"a name that only begins alike", {"a", "ab", "a.b", "a b\\c"}, std::nullopt},
      {"the clash met first is named",
       {"q", "Q\\r", "z", "Z", "q"},
       std::pair<size_t, size_t>{0, 1}},
      {"an earlier equal beside a later folder",
       {"a", "z", "a\\b", "A"},
       std::pair<size_t, size_t>{0, 2}},
      {"bytes above 0x7F are not folded", {"\xE9", "\xC9"}, std::nullopt},
      // As extraction leaves them: the later of two paths that clash is not there.
      {"a path passed over leaves its folder free", {"A\\x", "a", "A\\y"}, std::nullopt, 2},
      {"a path passed over leaves its name free to one beneath it",
       {"a\\b", "A", "A\\c", "a\\c\\d"},
       std::pair<size_t, size_t>{2, 3},
       3},
      {"passed over again and again",
       {"a", "A", "a", "A\\b", "b", "A"},
       std::pair<size_t, size_t>{0, 5},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CaseClash> clash = FindCaseClash(
        c.paths.size(), [&c](size_t i) -> std::string_view { return c.paths[i]; },
        [&c](const CaseClash& found) { return found.later < c.passedOverBelow; });
    ASSERT_EQ(clash.has_value(), c.clash.has_value());
    if (clash) {
      EXPECT_EQ(clash->earlier, c.clash->first);
      EXPECT_EQ(clash->later, c.clash->second);
    }
  }
}

}  // namespace
