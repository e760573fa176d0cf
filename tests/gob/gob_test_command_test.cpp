// gob test over damaged archives: each finding on standard error, graded by
// the exit code; a sound archive gets one line on standard output.
#include <gtest/gtest.h>

#include "gob_support.h"

using namespace gobtools_test;

namespace {

struct Damaged {
  const char* what;
  std::string archive;
  int exitCode;
  std::vector<std::string> findings;  // each a line after "gob: T.GOB: "
  std::string summary = "";           // standard output without -q, line end left out
};

std::string WithVersion(std::string archive, char version) {
  archive[4] = version;
  return archive;
}

// An archive whose index lies at the end, after the data.
std::string IndexAtEnd() {
  const std::string data = "abcdef";
  const uint32_t indexOffset = 12 + 4 + static_cast<uint32_t>(data.size());
  return ArchiveHeader(indexOffset) + Le32(0) + data + Le32(2) +
         IndexEntryBytes({16, 2, "SECOND"}) + IndexEntryBytes({18, 4, "FIRST"});
}

// A name as gob shows it in these lines: decoded in a UTF-8 locale, while
// the Windows programs write the stored bytes to a pipe.
std::string ShownName(const std::string& stored, const std::string& decoded) {
  return TargetIsWindows() ? stored : decoded;
}

std::vector<Damaged> Cases() {
  const std::string good = BuildArchive({{"A.TXT", "hello"}, {"B\\C.TXT", "world"}});
  const std::string name128(128, 'N');
  return {
      {"sound", good, 0, {}, "T.GOB: 2 entries, no problems found"},
      {"sound, index after the data", IndexAtEnd(), 0, {}, "T.GOB: 2 entries, no problems found"},
      {"a 128-character name without a zero",
       BuildArchive({{name128, "x"}}),
       0,
       {},
       "T.GOB: 1 entry, no problems found"},
      {"no entries", BuildArchive({}), 0, {}, "T.GOB: 0 entries, no problems found"},
      {"empty file", "", 2, {"not a GOB archive: shorter than its 16-byte header"}},
      {"wrong magic",
       "ZIP " + good.substr(4),
       2,
       {"not a GOB archive: it does not start with \"GOB \""}},
      {"wrong version", WithVersion(good, 0x15), 2, {"version 21, not 20"}},
      {"index beyond the end",
       ArchiveHeader(5000) + Le32(0),
       2,
       {"the index lies outside the file (at offset 5000, in a file of 16 bytes)"}},
      // What the file holds is read, as spillet reads it.
      {"count larger than the file holds",
       ArchiveHeader(12) + Le32(3),
       1,
       {"the index holds 3 entries, but the file ends after 0"}},
      {"count larger than the records present",
       ArchiveHeader(12) + Le32(2) + IndexEntryBytes({16, 0, "A"}) + std::string(100, 'x'),
       1,
       {"the index holds 2 entries, but the file ends after 1"}},
      {"negative count",
       ArchiveHeader(12) + Le32(0xFFFFFFFF),
       2,
       {"entry count -1 is outside 0 to 8192"}},
      {"data beyond the end",
       ArchiveHeader(12) + Le32(1) + IndexEntryBytes({152, 10, "LONG.TXT"}) + "short",
       1,
       {"entry 1 (LONG.TXT): its data lie outside the file (offset 152, size 10, file of 157 "
        "bytes)"}},
      {"negative size",
       ArchiveHeader(12) + Le32(1) + IndexEntryBytes({152, 0xFFFFFFFF, "NEG"}) + "x",
       1,
       {"entry 1 (NEG): its data lie outside the file (offset 152, size -1, file of 153 bytes)"}},
      // Findings of one name each: the table of stored names.
      {"findings in index order",
       BuildArchive({{"..\\UP", "1"}, {"sounds", "2"}, {"SOUNDS\\BOOM.VOC", "3"}, {"", "4"}}),
       1,
       {"entry 1 (..\\UP): the name leads outside the folder; spillet skips it",
        "entry 4 (): an empty name; spillet writes its data to standard output, gob extract "
        "skips it",
        "entry 2 (sounds): a file where entry 3 (SOUNDS\\BOOM.VOC) needs a folder; extraction "
        "and gob mount keep the earlier of the two"}},
      {"overlapping data",
       ArchiveHeader(12) + Le32(2) + IndexEntryBytes({288, 4, "ONE"}) +
           IndexEntryBytes({290, 4, "TWO"}) + "abcdef",
       0,
       {"note: entry 2 (TWO): its data overlap those of entry 1 (ONE)"},
       "T.GOB: 2 entries, no problems found, 1 note"},
      {"two notes",
       ArchiveHeader(12) + Le32(3) + IndexEntryBytes({424, 4, "ONE"}) +
           IndexEntryBytes({426, 4, "TWO"}) + IndexEntryBytes({424, 0, "A|B"}) + "abcdef",
       0,
       {"note: entry 3 (A|B): a name that Windows cannot hold; extraction there fails",
        "note: entry 2 (TWO): its data overlap those of entry 1 (ONE)"},
       "T.GOB: 3 entries, no problems found, 2 notes"},
      // Extraction writes both; the mount shows one under its stored bytes.
      {"names that decode to one text",
       BuildArchive({{"caf\xC3\xA9.txt", "1"},
                     {"CAF\xE9.TXT", "2"},
                     {"na\xEFve\\a", "3"},
                     {"NA\xC3\xAFVE\\b", "4"}}),
       0,
       // Shown decoded, as gob shows names in a UTF-8 locale: alike but for the entry number.
       {"note: entry 2 (" + ShownName("CAF\xE9", "CAF\xC3\xA9") +
            ".TXT): the same text as entry 1 (caf\xC3\xA9.txt), stored in other bytes; gob mount "
            "shows the one not stored as that text under its stored bytes",
        "note: entry 4 (NA\xC3\xAFVE\\b): the same text as entry 3 (" +
            ShownName("na\xEFve", "na\xC3\xAFve") +
            "\\a), stored in other bytes; gob mount shows the one not stored as that text under "
            "its stored bytes"},
       "T.GOB: 4 entries, no problems found, 2 notes"},
      // The mount shows no entry that extraction does not write: no pair to note.
      {"a name ending in \"\\\" beside one that decodes to its text",
       BuildArchive({{"caf\xE9\\", "1"}, {"caf\xC3\xA9\\a", "2"}}),
       1,
       {"entry 1 (" + ShownName("caf\xE9", "caf\xC3\xA9") +
        "\\): the name ends as a folder's name, not a file's; extraction fails for it"}},
      // A name cannot move the cursor or forge a finding of its own.
      {"control characters in names",
       BuildArchive({{"A\\"
                      "\x1b[2K\r\x7f.TXT",
                      "1"},
                     {"a\\"
                      "\x1B[2k\r\x7F.txt",
                      "2"}}),
       1,
       {"note: entry 1 (A\\?[2K??.TXT): a name that Windows cannot hold; extraction there fails",
        "note: entry 2 (a\\?[2k??.txt): a name that Windows cannot hold; extraction there fails",
        "entry 2 (a\\?[2k??.txt): the same name ignoring case as entry 1 (A\\?[2K??.TXT); this "
        "later one wins on extraction"}},
  };
}

TEST(GobTest, GradesEachFindingByExitCode) {
  for (const Damaged& c : Cases()) {
    TempFolder folder;
    WriteFile(folder / "T.GOB", c.archive);
    const RunResult run = RunGob(folder.path(), {"test", "T.GOB"});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.errors;
    std::vector<std::string> lines;
    for (const std::string& finding : c.findings) lines.push_back("gob: T.GOB: " + finding);
    EXPECT_EQ(run.errors, GobLines(lines)) << c.what;
    EXPECT_EQ(run.output, c.summary.empty() ? "" : GobLines({c.summary})) << c.what;
    for (const char* quiet : {"-q", "--quiet"}) {
      const RunResult silent = RunGob(folder.path(), {"test", quiet, "T.GOB"});
      EXPECT_EQ(silent.exitCode, c.exitCode) << c.what;
      EXPECT_EQ(silent.errors, run.errors) << c.what;
      EXPECT_EQ(silent.output, "") << c.what << " " << quiet;
    }
  }
}

// list reads the same index as test: an unreadable archive is exit 2 there too.
TEST(GobTest, ListOfAnUnreadableArchiveIsExitTwo) {
  for (const Damaged& c : Cases()) {
    if (c.exitCode != 2) continue;
    TempFolder folder;
    WriteFile(folder / "T.GOB", c.archive);
    const RunResult run = RunGob(folder.path(), {"list", "T.GOB"});
    EXPECT_EQ(run.exitCode, 2) << c.what;
    EXPECT_EQ(run.output, "") << c.what;
  }
}

}  // namespace
