// Extraction on small archives built from their fields, malformed ones
// included: spillet goes wherever the index points and stops at the first
// failed operation, keeping what it wrote before. What each stored name
// does is the table of stored names (tests/gob/stored_names_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"
#include "unpacker_support.h"

using namespace gobtools_test;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One row of the extraction table. The archive is written as T.GOB and the files in before are
// seeded, then spillet runs once. An empty report means the output after the banner must match
// exactly. Otherwise it must be that output followed by a failure report with that message.
struct Case {
  // Passed to SCOPED_TRACE, so a failing expectation names its row.
  const char* what;
  std::string archive;
  Files before;        // files in the run's folder before the run
  std::string output;  // after the banner
  int exitCode;
  // Relative paths with "/" separators, as TreeContents gives them, while the archive's stored
  // names use "\\". The list is sorted after T.GOB is added, so any order works here.
  Files after;              // every file afterwards, the archive "T.GOB" aside
  std::string report = {};  // the message of the failure report after the output, "" for none
};

// 130000 bytes covers every slice taken below. The largest are 128000 from offset 0 and 64001 from
// offset 2, plus the 100000-byte tail of the past-the-end row. Slicing from offsets 0, 1 and 2
// gives the entries of one archive different contents.
const std::string Pattern = PatternBytes(130000);

// 124 + 4 = 128 bytes, filling the whole name field so that no zero byte ends it; IndexEntryBytes
// then takes the field whole instead of padding it.
std::string Name128() {
  return std::string(124, 'N') + ".TXT";
}

// Sizes 63999, 64000, 64001 and 128000 straddle a 64000-byte block. In the past-the-end row,
// 100000 bytes follow offset 3 but 130000 are asked for. One whole block of 64000 can be copied,
// but the next block would need 128000, so BIG.DAT keeps 64000 bytes. Counts and sizes of
// 0xFFFFFFFF and 0x80000000 are printed as signed 32-bit numbers: -1 and -2147483648.
std::vector<Case> Cases() {
  // Shared by the rows whose index holds one or two entries.
  const std::string count1 = "Number of files in archive: 1";
  const std::string count2 = "Number of files in archive: 2";
  return {
      {"an empty archive",
       BuildArchive({}),
       {},
       CrLfLines({"Number of files in archive: 0", ""}),
       0,
       {}},
      {"one file",
       BuildArchive({{"A.TXT", "hello"}}),
       {},
       CrLfLines({count1, "", "Splitting into A.TXT - 5 bytes"}),
       0,
       {{"A.TXT", "hello"}}},
      {"sizes around the block, nested folders made on the way",
       BuildArchive({{"R.BIN", Pattern.substr(0, 63999)},
                     {"A\\ONE.BIN", Pattern.substr(1, 64000)},
                     {"A\\B\\C\\ONE1.BIN", Pattern.substr(2, 64001)},
                     {"TWO.BIN", Pattern.substr(0, 128000)},
                     {"Z.BIN", ""}}),
       {},
       CrLfLines({"Number of files in archive: 5", "", "Splitting into R.BIN - 63999 bytes",
                  "Splitting into A\\ONE.BIN - 64000 bytes",
                  "Splitting into A\\B\\C\\ONE1.BIN - 64001 bytes",
                  "Splitting into TWO.BIN - 128000 bytes", "Splitting into Z.BIN - 0 bytes"}),
       0,
       {{"A/B/C/ONE1.BIN", Pattern.substr(2, 64001)},
        {"A/ONE.BIN", Pattern.substr(1, 64000)},
        {"R.BIN", Pattern.substr(0, 63999)},
        {"TWO.BIN", Pattern.substr(0, 128000)},
        {"Z.BIN", ""}}},
      {"existing files are replaced, a size-0 entry empties its file",
       BuildArchive({{"OLD.TXT", ""}, {"NEW.TXT", "abc"}}),
       {{"OLD.TXT", "old content"}, {"NEW.TXT", "a longer old content"}},
       CrLfLines(
           {count2, "", "Splitting into OLD.TXT - 0 bytes", "Splitting into NEW.TXT - 3 bytes"}),
       0,
       {{"NEW.TXT", "abc"}, {"OLD.TXT", ""}}},
      {"an existing folder on the path",
       BuildArchive({{"3DO\\KY.3DO", "ky"}}),
       {{"3DO/KEEP.TXT", "keep"}},
       CrLfLines({count1, "", "Splitting into 3DO\\KY.3DO - 2 bytes"}),
       0,
       {{"3DO/KEEP.TXT", "keep"}, {"3DO/KY.3DO", "ky"}}},
      {"duplicate names: the later data win",
       BuildArchive({{"A.TXT", "first"}, {"A.TXT", "second"}}),
       {},
       CrLfLines({count2, "", "Splitting into A.TXT - 5 bytes", "Splitting into A.TXT - 6 bytes"}),
       0,
       {{"A.TXT", "second"}}},
      {"shared, overlapping and reordered data",
       IndexedArchive(3, {{3, 5, "A"}, {0, 5, "B"}, {0, 5, "C"}}, "abcdefgh"),
       {},
       CrLfLines({"Number of files in archive: 3", "", "Splitting into A - 5 bytes",
                  "Splitting into B - 5 bytes", "Splitting into C - 5 bytes"}),
       0,
       {{"A", "defgh"}, {"B", "abcde"}, {"C", "abcde"}}},
      {"a name field without a zero byte is all 128 bytes",
       IndexedArchive(1, {{0, 4, Name128()}}, "data"),
       {},
       CrLfLines({count1, "", "Splitting into " + Name128() + " - 4 bytes"}),
       0,
       {{Name128(), "data"}}},
      {"a negative size creates an empty file and the run goes on",
       IndexedArchive(2, {{0, 0xFFFFFFFF, "X.DAT"}, {0, 3, "Y.DAT"}}, "abc"),
       {{"X.DAT", "old"}},
       CrLfLines({count2, "", "Splitting into X.DAT - -1 bytes", "Splitting into Y.DAT - 3 bytes"}),
       0,
       {{"X.DAT", ""}, {"Y.DAT", "abc"}}},
      {"a count of -1 handles no entry",
       IndexedArchive(0xFFFFFFFF, {{0, 3, "X.DAT"}}, "abc"),
       {},
       CrLfLines({"Number of files in archive: -1", ""}),
       0,
       {}},
      {"a count of -2^31 handles no entry",
       IndexedArchive(0x80000000, {{0, 3, "X.DAT"}}, "abc"),
       {},
       CrLfLines({"Number of files in archive: -2147483648", ""}),
       0,
       {}},
      {"a size-0 entry past the end reads nothing",
       IndexedArchive(1, {{1000000, 0, "E.DAT"}}, ""),
       {},
       CrLfLines({count1, "", "Splitting into E.DAT - 0 bytes"}),
       0,
       {{"E.DAT", ""}}},
      {"an index that is not at offset 12, after the data",
       ArchiveHeader(40) + "hello" + std::string(23, '\xEE') + Le32(1) +
           IndexEntryBytes({12, 5, "A.TXT"}),
       {},
       CrLfLines({count1, "", "Splitting into A.TXT - 5 bytes"}),
       0,
       {{"A.TXT", "hello"}}},
      {"an empty file", "", {}, "", 1, {}, "Read beyond end of file."},
      {"too short for the index offset",
       ArchiveHeader(12).substr(0, 10),
       {},
       "",
       1,
       {},
       "Read beyond end of file."},
      {"too short for the count",
       ArchiveHeader(12) + std::string("\x01\x00", 2),
       {},
       "",
       1,
       {},
       "Read beyond end of file."},
      {"an index past the end",
       ArchiveHeader(1000) + Le32(1),
       {},
       "",
       1,
       {},
       "Read beyond end of file."},
      {"an index offset of 2^31",
       ArchiveHeader(0x80000000) + Le32(1),
       {},
       "",
       1,
       {},
       "I/O error 131."},
      {"a count beyond the index",
       IndexedArchive(3, {{0, 2, "A.TXT"}}, "ab"),
       {},
       CrLfLines({"Number of files in archive: 3", "", "Splitting into A.TXT - 2 bytes"}),
       1,
       {{"A.TXT", "ab"}},
       "Read beyond end of file."},
      {"data past the end: the whole blocks before it are copied",
       IndexedArchive(2, {{0, 3, "A.TXT"}, {3, 130000, "BIG.DAT"}},
                      "abc" + Pattern.substr(0, 100000)),
       {},
       CrLfLines(
           {count2, "", "Splitting into A.TXT - 3 bytes", "Splitting into BIG.DAT - 130000 bytes"}),
       1,
       {{"A.TXT", "abc"}, {"BIG.DAT", Pattern.substr(0, 64000)}},
       "Read beyond end of file."},
      {"an entry offset of 2^31 fails before the entry's line",
       IndexedArchive(2, {{0, 1, "A.TXT"}, {0x80000000, 1, "B.TXT"}}, "a"),
       {},
       CrLfLines({count2, "", "Splitting into A.TXT - 1 bytes"}),
       1,
       {{"A.TXT", "a"}},
       "I/O error 131."},
      {"a folder of the entry's name",
       BuildArchive({{"SUB", "x"}}),
       {{"SUB/KEEP.TXT", "keep"}},
       CrLfLines({count1, "", "Splitting into SUB - 1 bytes"}),
       1,
       {{"SUB/KEEP.TXT", "keep"}},
       "File access denied."},
  };
}

// Each row gets a fresh folder, so files from one row never reach the next.
TEST(Extract, ArchivesBuiltFromTheirFields) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    // Seeded first, so rows can check that existing files are replaced, emptied or kept, and that
    // existing folders are reused.
    for (const auto& [path, contents] : c.before) WriteFile(folder / path, contents);
    WriteFile(folder / "T.GOB", c.archive);
    // The argument is the same for every row and reaches the T.GOB written just above.
    const RunResult run = RunSpillet(folder.path(), {"t"});
    // Failing rows expect 1 and all others 0, so an unexpected success or failure shows even when
    // the output matches.
    EXPECT_EQ(run.exitCode, c.exitCode);
    // The report must come last, after the lines written before the failed operation. The module
    // named is spillet's own file name.
    if (c.report.empty()) {
      EXPECT_EQ(run.output, SpilletBanner() + c.output);
    } else {
      EXPECT_TRUE(IsFailureReport(run.output, SpilletBanner() + c.output,
                                  ModuleFileName(SpilletPath()), c.report));
    }
    // The rows leave T.GOB out of after, so it is added here. Every row, failing ones included,
    // must leave the archive byte for byte as written.
    Files expected = c.after;
    expected.emplace_back("T.GOB", c.archive);  // only read, never changed
    // TreeContents returns its pairs sorted, so the expected list must be sorted the same way to
    // compare equal.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeContents(folder.path()), expected);
  }
}

// Output to a pipe gets the same bytes in the same order as output to a
// file, the data of an empty-named entry included.
TEST(Extract, EmptyNameDataKeepTheirPlaceOnAPipe) {
  // The empty-named entry takes bytes 0 to 4 ("hello") and B.TXT takes bytes 5 and 6 ("hi").
  TempFolder folder;
  WriteFile(folder / "T.GOB", IndexedArchive(2, {{0, 5, ""}, {5, 2, "B.TXT"}}, "hellohi"));
  // With a read pipe on standard output, what the program writes there is returned in run.output.
  const RunResult run = RunSpillet(folder.path(), {"t"}, {.output = Output::Pipe});
  EXPECT_EQ(run.exitCode, 0);
  // The line of the empty name has two spaces, since nothing stands between them. Its five data
  // bytes appear in standard output right after that line and before B.TXT's line, in archive
  // order.
  EXPECT_EQ(run.output,
            SpilletBanner() +
                CrLfLines({"Number of files in archive: 2", "", "Splitting into  - 5 bytes"}) +
                "hello" + CrLfLines({"Splitting into B.TXT - 2 bytes"}));
}

}  // namespace
