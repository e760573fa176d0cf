// gob list, extract and cat on archives made by bundra or by hand.
#include <gtest/gtest.h>

#include "gob_support.h"

using namespace gobtools_test;

namespace {

// Tests index this table by position: Files[1] and Files[2] are the expected bytes of KY.3DO and
// DEEP.BIN, so reordering it breaks the extract and cat checks.
const std::vector<std::pair<std::string, std::string>> Files = {
    {"A.TXT", "hello"},
    {"3DO\\KY.3DO", PatternBytes(900, 2)},
    {"3DO\\SUB\\DEEP.BIN", PatternBytes(70000, 3)},  // more than one transfer block
    {"EMPTY", ""},
};

class GobCommands : public testing::Test {
 protected:
  // Each test gets a fresh TempFolder holding DATA.GOB built from Files, so a test that overwrites
  // files there cannot affect another.
  void SetUp() override { WriteFile(folder / "DATA.GOB", BuildArchive(Files)); }
  TempFolder folder;
};

TEST_F(GobCommands, ListGivesSizeAndNameThenCountAndTotal) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  };
  // Totals are summed over the selected entries: 5 + 900 + 70000 + 0 = 70905 over 4 entries. Under
  // -l the 560 column is A.TXT's data offset, 16 + 4 × 136 for four index entries, matching
  // ODD.GOB's 16 + 2 × 136 below. "a.txt" and "data.gob" match ignoring case, "*.3?O" matches
  // across the "\" in "3DO\KY.3DO", and E* picks EMPTY, so that case totals 900.
  const std::vector<Case> cases = {
      {{"list", "DATA.GOB"},
       {"         5  A.TXT", "       900  3DO\\KY.3DO", "     70000  3DO\\SUB\\DEEP.BIN",
        "         0  EMPTY", "     70905  4 entries"}},
      {{"l", "-l", "DATA.GOB", "a.txt"},
       {"         5         560  A.TXT", "         5              1 entry"}},
      // A folder's name selects what lies below it; "/" stands for "\".
      {{"list", "data.gob", "3do/sub"}, {"     70000  3DO\\SUB\\DEEP.BIN", "     70000  1 entry"}},
      {{"list", "DATA.GOB", "*.3?O", "E*"},
       {"       900  3DO\\KY.3DO", "         0  EMPTY", "       900  2 entries"}},
  };
  for (const Case& c : cases) {
    const RunResult run = RunGob(folder.path(), c.arguments);
    // The last argument labels a failure, since it is what differs from case to case.
    EXPECT_EQ(run.exitCode, 0) << c.arguments.back() << run.errors;
    EXPECT_EQ(run.output, GobLines(c.lines)) << c.arguments.back();
    EXPECT_EQ(run.errors, "");
  }
}

TEST_F(GobCommands, ListJsonIsAnArrayOfEntriesWithNameSizeOffsetRaw) {
  // Names in Windows-1252: 0x80 is the euro sign, 0xE9 an e with acute accent,
  // 0x81 is undefined there; a quote and a backslash need escaping.
  const std::string odd = std::string("\x80") + "\xE9\x81" + "\"q\\x";
  WriteFile(folder / "ODD.GOB", BuildArchive({{odd, "xyz"}, {"PLAIN", ""}}));
  const RunResult run = RunGob(folder.path(), {"list", "--json", "ODD.GOB"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const Json json = ParseJson(run.output);
  ASSERT_EQ(json.kind, Json::Kind::Array);
  ASSERT_EQ(json.items.size(), 2u);
  const Json& first = json.items[0];
  ASSERT_EQ(first.memberNames.size(), 4u);
  EXPECT_EQ(first.Member("name")->text, "\xE2\x82\xAC\xC3\xA9\xC2\x81\"q\\x");
  EXPECT_EQ(first.Member("size")->number, 3);
  // There are two index entries, so the first entry's data begin at 16 + 272 = 288.
  EXPECT_EQ(first.Member("offset")->number, 16 + 2 * 136);
  EXPECT_EQ(first.Member("raw")->text, "80e98122715c78");
  EXPECT_EQ(json.items[1].Member("name")->text, "PLAIN");
  EXPECT_EQ(json.items[1].Member("size")->number, 0);

  // A name selecting one entry still gives an array, and an archive with no entries gives "[]" and
  // a line end.
  const RunResult empty = RunGob(folder.path(), {"list", "--json", "DATA.GOB", "EMPTY"});
  EXPECT_EQ(ParseJson(empty.output).items.size(), 1u);
  WriteFile(folder / "NONE.GOB", BuildArchive({}));
  const RunResult none = RunGob(folder.path(), {"list", "--json", "NONE.GOB"});
  EXPECT_EQ(none.output, "[]" + Nl());
}

TEST_F(GobCommands, ListNullGivesTheStoredBytesOfEachNameEndedByNul) {
  // A line end, a quote, a backslash and a byte above 0x7F stay as stored.
  const std::string odd = std::string("LINE\nEND \"q\"\\") + "\xE9";
  // The entry with an empty name still gets its NUL, so the first case ends in two NULs in a row.
  WriteFile(folder / "ODD.GOB", BuildArchive({{odd, "x"}, {"3DO\\KY.3DO", "y"}, {"", "z"}}));
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"list", "--null", "ODD.GOB"}, odd + '\0' + "3DO\\KY.3DO" + '\0' + '\0'},
      {{"l", "--null", "ODD.GOB", "3do/ky.3do"}, std::string("3DO\\KY.3DO") + '\0'},
      {{"list", "--null", "DATA.GOB", "3do"},
       std::string("3DO\\KY.3DO") + '\0' + "3DO\\SUB\\DEEP.BIN" + '\0'},
  };
  for (const Case& c : cases) {
    const RunResult run = RunGob(folder.path(), c.arguments);
    EXPECT_EQ(run.exitCode, 0) << c.arguments.back() << run.errors;
    EXPECT_EQ(run.output, c.output) << c.arguments.back();
  }
  WriteFile(folder / "NONE.GOB", BuildArchive({}));
  EXPECT_EQ(RunGob(folder.path(), {"list", "--null", "NONE.GOB"}).output, "");
}

TEST_F(GobCommands, ExtractWritesTheSelectedEntriesIntoTheFolderGiven) {
  fs::create_directory(folder / "out");
  // "3do" selects a folder ignoring case, and -v prints the stored names with "\". On disk the
  // names become nested folders with "/".
  const RunResult run = RunGob(folder.path(), {"x", "-v", "-C", "out", "DATA.GOB", "3do"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, GobLines({"3DO\\KY.3DO", "3DO\\SUB\\DEEP.BIN"}));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"3DO/KY.3DO", Files[1].second}, {"3DO/SUB/DEEP.BIN", Files[2].second}};
  EXPECT_EQ(TreeContents(folder / "out"), expected);

  // Quiet by default; everything without names.
  fs::create_directory(folder / "all");
  // The archive is named from inside "all" as ../DATA.GOB. EMPTY is extracted too, so four files
  // appear.
  const RunResult all = RunGob(folder / "all", {"extract", "../DATA.GOB"});
  EXPECT_EQ(all.exitCode, 0) << all.errors;
  EXPECT_EQ(all.output, "");
  EXPECT_EQ(TreeContents(folder / "all").size(), 4u);
}

TEST_F(GobCommands, ExtractKeepsOrReplacesExistingFilesMatchedIgnoringCase) {
  WriteFile(folder / "a.txt", "old");
  // -k leaves the existing file. Without it the file is replaced in place: a.txt matches A.TXT
  // ignoring case, so no second file appears.
  const RunResult kept = RunGob(folder.path(), {"extract", "-k", "DATA.GOB", "A.TXT"});
  EXPECT_EQ(kept.exitCode, 0) << kept.errors;
  EXPECT_EQ(ReadFile(folder / "a.txt"), "old");
  const RunResult replaced = RunGob(folder.path(), {"extract", "DATA.GOB", "A.TXT"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
  EXPECT_EQ(ReadFile(folder / "a.txt"), "hello");
  EXPECT_FALSE(fs::exists(folder / "A.TXT"));
}

// An index that claims more entries than the file holds: the entries
// present are listed and extracted, as spillet extracts them, with the
// diagnostic and exit 1; what would rewrite the archive refuses it.
TEST_F(GobCommands, AnIndexCutShortGivesTheEntriesPresent) {
  // The index holds two 136-byte entries after a 16-byte header, so A's data sit at 12 + 4 + 272 =
  // 288 and B\C's at 288 + 2 = 290. The count of 5 claims three more entries than the file holds.
  const std::string cut = ArchiveHeader(12) + Le32(5) + IndexEntryBytes({288, 2, "A"}) +
                          IndexEntryBytes({290, 3, "B\\C"}) + "aabbb";
  WriteFile(folder / "CUT.GOB", cut);
  fs::create_directory(folder / "out");
  const std::string finding = "gob: CUT.GOB: the index holds 5 entries, but the file ends after 2";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> output;
  };
  const std::vector<Case> cases = {
      {{"list", "CUT.GOB"}, 1, {"         2  A", "         3  B\\C", "         5  2 entries"}},
      {{"extract", "-C", "out", "CUT.GOB"}, 1, {}},
      {{"test", "CUT.GOB"}, 1, {}},
      {{"add", "CUT.GOB", "A.TXT"}, 2, {}},
      {{"remove", "CUT.GOB", "A"}, 2, {}},
  };
  // A.TXT exists, so add can only fail over the cut index and not over a missing input.
  WriteFile(folder / "A.TXT", "new");
  for (const Case& c : cases) {
    // Every case shares one archive, so the trace names the command behind a failing expectation.
    SCOPED_TRACE(c.arguments.front());
    const RunResult run = RunGob(folder.path(), c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.errors, GobLines({finding}));
    EXPECT_EQ(run.output, GobLines(c.output));
    // The comparison uses == so a mismatch reports only "the archive changed" rather than printing
    // both archives.
    EXPECT_TRUE(ReadFile(folder / "CUT.GOB") == cut) << "the archive changed";
  }
  const std::vector<std::pair<std::string, std::string>> present = {{"A", "aa"}, {"B/C", "bbb"}};
  EXPECT_EQ(TreeContents(folder / "out"), present);
}

TEST_F(GobCommands, CatWritesTheEntriesBytesUnchanged) {
  // The name is given in lower case with "\" and still selects 3DO\SUB\DEEP.BIN.
  const RunResult run = RunGob(folder.path(), {"cat", "DATA.GOB", "3do\\sub\\deep.bin"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(run.output == Files[2].second) << "bytes differ";
  const RunResult pipe =
      RunGob(folder.path(), {"cat", "DATA.GOB", "A.TXT", "EMPTY"}, {.output = Output::Pipe});
  EXPECT_EQ(pipe.output, "hello");
}

TEST_F(GobCommands, EntriesWhoseDataLieOutsideFailAloneWithExitOne) {
  std::string archive = BuildArchive({{"IN.TXT", "fine"}, {"OUT.TXT", "gone"}});
  // Cutting the data affects only OUT.TXT: IN.TXT is still extracted, with a single diagnostic and
  // exit code 1.
  archive.resize(archive.size() - 2);  // the second entry's data are cut
  WriteFile(folder / "CUT.GOB", archive);
  fs::create_directory(folder / "out");
  const RunResult run = RunGob(folder.path(), {"extract", "-C", "out", "CUT.GOB"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors, "gob: CUT.GOB: OUT.TXT: its data lie outside the archive" + Nl());
  const std::vector<std::pair<std::string, std::string>> expected = {{"IN.TXT", "fine"}};
  EXPECT_EQ(TreeContents(folder / "out"), expected);
}

}  // namespace
