// gob's runs inside the test process: what they cost in reads of the layer,
// and what every injected failure leaves behind; the matching of names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fault_injection.h"
#include "gob.h"
#include "gob_support.h"
#include "system.h"

using namespace gobtools;
using namespace gobtools_test;

namespace {

RunResult RunGobHere(const fs::path& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "gob");
  return RunInProcess(gobtools::RunGob, {.folder = folder, .commandLine = arguments});
}

int64_t ReadsOf(const fs::path& folder, const std::vector<std::string>& arguments) {
  SetFaultPlan({.operations = static_cast<uint32_t>(Operation::Read)});
  const RunResult run = RunGobHere(folder, arguments);
  const int64_t reads = OperationsCounted();
  ClearFaultPlan();
  EXPECT_EQ(run.exitCode, 0);
  return reads;
}

// An archive of count entries of size bytes each, written without holding it whole.
void WriteBigArchive(const fs::path& path, int count, size_t size) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < count; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    files.emplace_back(name, "");
  }
  std::string archive = BuildArchive(files);
  // Each entry then holds size bytes, back to back after the index.
  const uint32_t start = 16 + 136 * static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    const std::string fields =
        Le32(start + static_cast<uint32_t>(i * size)) + Le32(static_cast<uint32_t>(size));
    archive.replace(16 + 136 * static_cast<size_t>(i), 8, fields);
  }
  WriteSparse(path, start + count * size, archive);
}

TEST(GobCost, ListAndTestReadOnlyTheHeaderAndTheIndex) {
  TempFolder folder;
  WriteBigArchive(folder / "SMALL.GOB", 1, 10);
  WriteBigArchive(folder / "BIG.GOB", 8192, 64 * 1024);  // 512 MiB of data, sparse
  const int64_t small = ReadsOf(folder.path(), {"list", "SMALL.GOB"});
  EXPECT_LE(small, 2);  // the header, then the index in one read
  EXPECT_EQ(ReadsOf(folder.path(), {"list", "BIG.GOB"}), small);
  EXPECT_EQ(ReadsOf(folder.path(), {"list", "--json", "BIG.GOB"}), small);
  EXPECT_EQ(ReadsOf(folder.path(), {"test", "BIG.GOB"}), small);
  // One entry of the big archive: the index, then only that entry's bytes.
  const int64_t one = ReadsOf(folder.path(), {"cat", "BIG.GOB", "F4000"});
  EXPECT_LE(one, small + 2);  // 64 KiB is one transfer block and a remainder
}

// Each operation of an add that replaces, adds and keeps entries, of a
// remove and of a create that replaces the archive fails in
// turn: the archive stays byte for byte, no temporary is left, and the
// diagnostic comes with exit code 1 or 2, never a report.
TEST(GobFaults, EveryFailedOperationLeavesTheArchiveAsItWas) {
  constexpr uint32_t Acting = Operation::Open | Operation::Read | Operation::Write |
                              Operation::Seek | Operation::Close | Operation::Rename |
                              Operation::List | Operation::OpenInPlace | Operation::Lock |
                              Operation::Link | Operation::Sync;
  int64_t faults = 0;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"add", "X.GOB", "A.TXT", "NEW"},
        std::vector<std::string>{"add", "-C", "NEW", "X.GOB", "B.TXT"},
        std::vector<std::string>{"remove", "X.GOB", "KEEP*"},
        std::vector<std::string>{"create", "X.GOB", "A.TXT", "NEW"}}) {
    const FaultPlan plan = {.operations = Acting, .code = ErrorCode::IoDevice};
    faults += ForEachFault(plan, [&](FaultRun& fault) {
      TempFolder folder;
      WriteFile(folder / "A.TXT", PatternBytes(70000, 1));
      WriteFile(folder / "NEW" / "B.TXT", "b");
      const std::string earlier =
          BuildArchive({{"KEEP1", PatternBytes(100000, 2)}, {"A.TXT", "old"}, {"KEEP2", "k"}});
      WriteFile(folder / "X.GOB", earlier);
      const RunResult run = fault.Run([&] { return RunGobHere(folder.path(), command); });
      if (!fault.hit()) {
        EXPECT_EQ(run.exitCode, 0) << command[0];
        return;
      }
      const int64_t failAt = fault.n();
      EXPECT_TRUE(run.exitCode == 1 || run.exitCode == 2) << command[0] << " at " << failAt;
      EXPECT_EQ(run.output, "") << command[0] << " at " << failAt;
      EXPECT_TRUE(ReadFile(folder / "X.GOB") == earlier) << command[0] << " at " << failAt;
      EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"A.TXT", "NEW", "X.GOB"}))
          << command[0] << " at " << failAt;
    });
  }
  EXPECT_GT(faults, 10);
  std::cout << "gob add, remove and create: " << faults << " operations failed in turn\n";
}

// SelectEntries on entries of these stored names.
struct Selection {
  std::vector<bool> chosen;
  int64_t comparisons = 0;
  std::string errors;  // the names that select nothing
};
Selection Select(const std::vector<std::string>& stored, const std::vector<std::string>& names) {
  std::vector<TIndexEntry> entries(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) SetName(entries[i], stored[i]);
  Selection selection;
  const RunResult run = RunInProcess(
      [&] {
        selection.chosen = SelectEntries(entries, names);
        selection.comparisons = NameComparisons();
        return 0;
      },
      {.captureErrors = true});
  selection.errors = run.errors;
  return selection;
}

// gob extract interrupted in the middle of an entry's copy, with the
// interruption raised from the fault seam just before the copy's last
// write, or while its temporary is made and not yet noted for removal (the
// interruption then waits until it is): the entry's file is whole or absent,
// never cut short, and a file that was there keeps its bytes; no temporary
// is left.
int raisedSignal = 0;
void RaiseTheSignal() {
  raise(raisedSignal);
}

TEST(GobExtract, AnInterruptedExtractionLeavesNoFileCutShort) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* earlier;  // BIG.BIN's bytes before the run; nullptr for none
  };
  const std::vector<Case> cases = {
      {"a new file", {}, nullptr},
      {"a file replaced", {}, "old"},
      {"a new file, with -k", {"-k"}, nullptr},
  };
  struct Moment {
    const char* what;
    Operation counted;  // the kind counted to reach the moment
    int64_t at;         // the counted operation the signal is raised before
  };
  const Moment moments[] = {
      // A.TXT's one write, then BIG.BIN's blocks, then its remainder.
      {"in the copy", Operation::Write, 3},
      // The archive's, A.TXT's temporary's, then BIG.BIN's temporary's.
      {"while the temporary is made", Operation::Open, 3},
  };
  // 3 whole blocks and a remainder: the remainder's write is the entry's last.
  const std::string big = PatternBytes(200000, 3);
  for (const int interruption : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Moment& moment : moments) {
      for (const Case& c : cases) {
        const std::string context =
            std::string(c.what) + ", " + moment.what + ", signal " + std::to_string(interruption);
        TempFolder folder;
        WriteFile(folder / "X.GOB", BuildArchive({{"A.TXT", "a"}, {"sub\\BIG.BIN", big}}));
        if (c.earlier != nullptr) WriteFile(folder / "sub" / "BIG.BIN", c.earlier);
        std::vector<std::string> command = {"gob", "extract"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        command.push_back("X.GOB");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          if (chdir(folder.path().c_str()) != 0) _exit(126);
          raisedSignal = interruption;
          SetFaultPlan({static_cast<uint32_t>(moment.counted), moment.at, 0, RaiseTheSignal});
          StartWith(command);
          RunGob();
          _exit(125);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == interruption) << context << status;
        EXPECT_EQ(ReadFile(folder / "A.TXT"), "a") << context;
        const std::vector<std::string> left =
            c.earlier != nullptr ? std::vector<std::string>{"BIG.BIN"} : std::vector<std::string>{};
        EXPECT_EQ(FolderNames(folder / "sub"), left) << context;
        if (c.earlier != nullptr) {
          EXPECT_EQ(ReadFile(folder / "sub" / "BIG.BIN"), c.earlier) << context;
        }
      }
    }
  }
}

// Another program makes an entry's file just before gob extract gives the
// file its name: -k keeps that file, as it keeps one found before; without
// -k it is replaced, as a file found before is.
fs::path madeMeanwhileFolder;
void MakeTheFileMeanwhile() {
  WriteFile(madeMeanwhileFolder / "A.TXT", "other");
}

TEST(GobExtract, KeepNeverReplacesAFileMadeMeanwhile) {
  struct Case {
    std::vector<std::string> command;
    std::string output;
    std::string after;  // A.TXT's bytes
  };
  const std::vector<Case> cases = {
      {{"extract", "-k", "-v", "X.GOB"}, "kept A.TXT (exists)\n", "other"},
      {{"extract", "-v", "X.GOB"}, "A.TXT\n", "a"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    madeMeanwhileFolder = folder.path();
    WriteFile(folder / "X.GOB", BuildArchive({{"A.TXT", "a"}}));
    SetFaultPlan({static_cast<uint32_t>(Operation::Rename), 1, 0, MakeTheFileMeanwhile});
    const RunResult run = RunGobHere(folder.path(), c.command);
    EXPECT_TRUE(FaultHit()) << c.command[1];
    ClearFaultPlan();
    EXPECT_EQ(run.exitCode, 0) << c.command[1];
    EXPECT_EQ(run.output, c.output) << c.command[1];
    EXPECT_EQ(ReadFile(folder / "A.TXT"), c.after) << c.command[1];
    EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"A.TXT", "X.GOB"}));
  }
}

TEST(GobNames, SelectsWholeNamesFoldersAndPatternsIgnoringCase) {
  struct Case {
    const char* given;
    const char* stored;
    bool selects;
  };
  const Case cases[] = {
      {"a.txt", "A.TXT", true},
      {"3do", "3DO\\KY.3DO", true},
      {"3do/", "3DO\\KY.3DO", true},
      {"/3do/ky.3do", "3DO\\KY.3DO", true},
      {"3do\\sub", "3DO\\SUB\\X", true},
      {"3d", "3DO\\KY.3DO", false},
      {"KY.3DO", "3DO\\KY.3DO", false},
      {"*.3do", "3DO\\KY.3DO", true},
      {"3DO\\K?.3DO", "3do/ky.3do", true},
      {"?", "AB", false},
      {"a*b*c", "AXXBYYC", true},
      {"a*b*c", "AXXBYY", false},
      {"ART\\*", "ART\\SUB\\X", true},
      {"*", "", true},
  };
  // Literal names go through a hash set, patterns are matched: both agree
  // with Selects.
  for (const Case& c : cases) {
    EXPECT_EQ(Selects(c.given, c.stored), c.selects) << c.given << " / " << c.stored;
    EXPECT_EQ(Select({c.stored}, {c.given}).chosen, std::vector<bool>{c.selects})
        << c.given << " / " << c.stored;
  }
}

// 8192 names on 8192 entries: a lookup per entry and folder, not names ×
// entries; only patterns are matched against every entry.
TEST(GobNames, LiteralNamesCostALookupPerEntryAndFolder) {
  constexpr size_t Count = 8192;
  std::vector<std::string> stored;
  std::vector<std::string> names;
  for (size_t i = 0; i < Count; ++i) {
    const std::string folder = std::to_string(i % 8);
    const std::string file = std::to_string(i);
    stored.push_back(std::string("D").append(folder).append("\\F").append(file));
    names.push_back(std::string("d").append(folder).append("/f").append(file));
  }
  const Selection literal = Select(stored, names);
  EXPECT_EQ(literal.chosen, std::vector<bool>(Count, true));
  EXPECT_EQ(literal.errors, "");
  EXPECT_LE(literal.comparisons, static_cast<int64_t>(2 * Count));  // the name and its folder
  const Selection patterns = Select(stored, {"D3", "*\\F1?", "F*"});
  EXPECT_LE(patterns.comparisons, static_cast<int64_t>(2 * Count + 2 * 2 * Count));
  size_t chosen = 0;
  for (const bool c : patterns.chosen) chosen += c ? 1 : 0;
  EXPECT_EQ(chosen, Count / 8 + 8);  // D3's 1024, and F10 to F19 but F11 and F19, in D3
}

TEST(GobNames, NamesDecodeAsUtf8OrWindows1252) {
  struct Case {
    std::string stored;
    std::string decoded;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},            // UTF-8 as it is
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes
      {"caf\xE9", "caf\xC3\xA9"},                // Windows-1252
      {"\x80\x9F\xA0\xFF", "\xE2\x82\xAC\xC5\xB8\xC2\xA0\xC3\xBF"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                  // overlong: not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a surrogate: not UTF-8
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},              // cut short: not UTF-8
      {"\xF5\x80\x80\x80", "\xC3\xB5\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},  // past U+10FFFF
      // Part by part: a UTF-8 folder stays as stored beside a Windows-1252 file.
      {"na\xC3\xAFve\\caf\xE9.txt", "na\xC3\xAFve\\caf\xC3\xA9.txt"},
      {"caf\xE9/na\xC3\xAFve\\\\x", "caf\xC3\xA9/na\xC3\xAFve\\\\x"},
      {"\\\xE9\\", "\\\xC3\xA9\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodedName(c.stored), c.decoded) << HexBytes(c.stored);
  }
}

// Every control character a '?': C0 and DEL always, the C1 controls where
// names are decoded; bytes from 0x80 pass as stored otherwise.
TEST(GobNames, ShownNamesHoldNoControlCharacters) {
  struct Case {
    std::string stored;
    std::string decoded;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"A\x1B]0;T\x07", "A?]0;T?", "A?]0;T?"},
      {"L1\rL2\nL3\x7F", "L1?L2?L3?", "L1?L2?L3?"},
      {"CSI\xC2\x9B"
       "2J",
       "CSI?2J",
       "CSI\xC2\x9B"
       "2J"},                                                     // U+009B in UTF-8
      {"\x81\x9B\xE9", "?\xE2\x80\xBA\xC3\xA9", "\x81\x9B\xE9"},  // Windows-1252
      {"DIR\\caf\xC3\xA9", "DIR\\caf\xC3\xA9", "DIR\\caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownName(c.stored, true), c.decoded) << HexBytes(c.stored);
    EXPECT_EQ(ShownName(c.stored, false), c.bytes) << HexBytes(c.stored);
  }
}

TEST(GobNames, JsonEscapesEveryControlCharacter) {
  EXPECT_EQ(JsonString("a\"b\\c\x01\n"), "\"a\\\"b\\\\c\\u0001\\n\"");
  EXPECT_EQ(JsonString("\x7F\xC2\x80\xC2\x9F\xC2\xA0\xE2\x82\xAC"),
            "\"\\u007f\\u0080\\u009f\xC2\xA0\xE2\x82\xAC\"");
  EXPECT_EQ(HexBytes(std::string("\x00\xFFz", 3)), "00ff7a");
}

}  // namespace
