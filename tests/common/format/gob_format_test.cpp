#include "gob_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "name_rules.h"
#include "path_parts.h"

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

// The clash check as it was before it hashed each path once, kept as the
// oracle of the faster one: the same clash, or none, on any list of paths.
void OracleAppendCaseFolded(std::string& folded, std::string_view name) {
  const size_t start = folded.size();
  AnyPart(name, AnySeparator, [&folded, start](std::string_view part) {
    if (part.empty() || part == ".") return false;
    if (folded.size() > start) folded += '\\';
    for (const char c : part) folded += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return false;
  });
}

std::optional<CaseClash> OracleCaseClash(size_t count,
                                         const std::function<std::string_view(size_t)>& pathAt,
                                         const std::function<bool(const CaseClash&)>& passOver) {
  constexpr uint32_t None = UINT32_MAX;
  // Every path folded, side by side in one string (folding never
  // lengthens a path).
  size_t longest = 0;
  for (size_t i = 0; i < count; ++i) longest += pathAt(i).size();
  std::string folded;
  folded.reserve(longest);
  std::vector<uint32_t> starts(count + 1);
  for (size_t i = 0; i < count; ++i) {
    starts[i] = static_cast<uint32_t>(folded.size());
    OracleAppendCaseFolded(folded, pathAt(i));
  }
  starts[count] = static_cast<uint32_t>(folded.size());
  const auto pathOf = [&folded, &starts](uint32_t i) {
    return std::string_view(folded).substr(starts[i], starts[i + 1] - starts[i]);
  };
  // The first index of each folded path, in a table at most half full,
  // looked up by the path's hash and then the next slots in turn. Only a
  // path given can lie on another's way: the folders that none names
  // need no place.
  size_t slotCount = 1;
  while (slotCount < 2 * count) slotCount *= 2;
  std::vector<uint32_t> slots(slotCount, None);
  const auto slotOf = [&slots, &pathOf](std::string_view path) -> uint32_t& {
    for (size_t at = std::hash<std::string_view>{}(path);; ++at) {
      uint32_t& slot = slots[at & (slots.size() - 1)];
      if (slot == None || pathOf(slot) == path) return slot;
    }
  };
  for (uint32_t i = 0; i < count; ++i) {
    if (uint32_t& slot = slotOf(pathOf(i)); slot == None) slot = i;
  }
  // What the paths taken so far, in index order, put at a folded path (by
  // its first index): a file, and a folder with the first index that needs
  // it, the least.
  struct Taken {
    uint32_t file = None;
    uint32_t folder = None;
  };
  std::vector<Taken> taken(count);
  std::vector<Taken*> way;  // the paths named that lie on a path's way
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view path = pathOf(i);
    // What this path clashes with among those taken: a file on its way, its
    // equal, or the files beneath it. At most one of these is there, as
    // those taken do not clash with one another.
    uint32_t earlier = None;
    way.clear();
    for (size_t end = path.find('\\'); end != std::string_view::npos;
         end = path.find('\\', end + 1)) {
      const uint32_t named = slotOf(path.substr(0, end));
      if (named == None) continue;
      if (taken[named].file != None) earlier = taken[named].file;
      way.push_back(&taken[named]);
    }
    Taken& at = taken[slotOf(path)];
    if (at.file != None) earlier = at.file;
    if (at.folder != None) earlier = at.folder;
    if (earlier != None) {
      const CaseClash clash{earlier, i};
      if (!passOver || !passOver(clash)) return clash;
      continue;
    }
    at.file = i;
    for (Taken* folder : way) folder->folder = std::min(folder->folder, i);
  }
  return std::nullopt;
}

// Trees of a few names that differ in case only, so that files clash with
// files, files with folders, and folders of either case merge; "." and empty
// parts, and either separator, now and then.
std::vector<std::string> GeneratedTree(std::mt19937& random) {
  static const char* const parts[] = {"a",   "A", "b", "B",   "ab", "AB", "aB", "x.y",
                                      "X.Y", "c", "d", "e.f", "g",  "h",  ".",  "\xE9"};
  std::vector<std::string> paths(1 + random() % 24);
  for (std::string& path : paths) {
    const size_t depth = 1 + random() % 4;
    for (size_t k = 0; k < depth; ++k) {
      if (k > 0) path += random() % 8 == 0 ? "/" : "\\";
      if (random() % 16 != 0) path += parts[random() % std::size(parts)];
    }
  }
  return paths;
}

TEST(GobFormat, CaseClashesAreFoundAsTheOracleFindsThem) {
  std::mt19937 random(33);
  int clashes = 0;
  int passedOver = 0;
  constexpr int Trees = 20000;
  for (int tree = 0; tree < Trees; ++tree) {
    const std::vector<std::string> paths = GeneratedTree(random);
    const auto pathAt = [&paths](size_t i) -> std::string_view { return paths[i]; };
    // Without passing over, and passing over the clashes below a place.
    const size_t below = random() % (paths.size() + 1);
    const auto passOver = [below, &passedOver](const CaseClash& clash) {
      passedOver += clash.later < below;
      return clash.later < below;
    };
    for (const bool passing : {false, true}) {
      const std::optional<CaseClash> expected =
          OracleCaseClash(paths.size(), pathAt,
                          passing ? std::function<bool(const CaseClash&)>(passOver) : nullptr);
      const std::optional<CaseClash> found =
          FindCaseClash(paths.size(), pathAt,
                        passing ? std::function<bool(const CaseClash&)>(passOver) : nullptr);
      ASSERT_EQ(found.has_value(), expected.has_value()) << ::testing::PrintToString(paths);
      if (!found) continue;
      ++clashes;
      ASSERT_EQ(found->earlier, expected->earlier) << ::testing::PrintToString(paths);
      ASSERT_EQ(found->later, expected->later) << ::testing::PrintToString(paths);
    }
  }
  // The trees hold both outcomes, and clashes passed over, in number.
  EXPECT_GT(clashes, Trees / 4);
  EXPECT_LT(clashes, 2 * Trees - Trees / 4);
  EXPECT_GT(passedOver, Trees / 10);
}
}  // namespace
