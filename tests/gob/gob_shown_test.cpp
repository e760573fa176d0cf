// How gob shows names: never a control character that a terminal would
// obey, UTF-8 names decoded as UTF-8 where the locale reads it, --json's
// name decoded and its raw exact.
#include <gtest/gtest.h>

#include "gob_support.h"

using namespace gobtools_test;

namespace {

struct Shown {
  std::vector<std::string> arguments;
  int exitCode;
  std::vector<std::string> output;
  std::vector<std::string> errors;
};

// Names with ESC, BEL, CR and DEL cannot set a window title, overwrite a
// line or forge one, in any line gob writes. In the C locale; a Win32 pipe
// gets the same.
TEST(GobShown, ControlCharactersShowAsQuestionMarks) {
  const RunLocale locale("C");
  TempFolder folder;
  const std::string title = "T\x1B]0;pwned\x07";
  const std::string forged =
      "E\x7F"
      "1.TXT\rgob: forged";
  WriteFile(folder / "N.GOB", BuildArchive({{forged, "x"}, {title, "yy"}}));
  // In arguments: Wine's launcher splits a command line at bytes below 0x20.
  const std::string esc = TargetIsWindows() ? "\x7F" : "\x1B";
  const std::vector<Shown> cases = {
      {{"list", "N.GOB"},
       0,
       {"         1  E?1.TXT?gob: forged", "         2  T?]0;pwned?", "         3  2 entries"},
       {}},
      {{"list", "N.GOB", "Q" + esc + "[2J"},
       1,
       {"         0  0 entries"},
       {"gob: N.GOB: Q?[2J: no such entry"}},
      {{esc + "[31m", "N.GOB"}, 2, {}, {"gob: unknown command '?[31m'", "gob: try 'gob --help'"}},
      {{"list", "--" + esc + "[31m", "N.GOB"},
       2,
       {},
       {"gob: unknown option --?[31m", "gob: try 'gob list --help'"}},
      {{"list", esc + "[1mN.GOB"}, 2, {}, {}},  // errors: the host's words, after the name
      {{"cat", "N.GOB",
        "e\x7F"
        "1*"},
       0,
       {"x"},
       {}},
  };
  for (const Shown& c : cases) {
    const RunResult run = RunGob(folder.path(), c.arguments);
    const std::string& what = c.arguments.front() + " " + c.arguments.back();
    EXPECT_EQ(run.exitCode, c.exitCode) << what << run.errors;
    if (c.arguments.front() == "cat") {
      EXPECT_EQ(run.output, "x");
      continue;
    }
    EXPECT_EQ(run.output, c.output.empty() ? "" : GobLines(c.output)) << what;
    if (c.errors.empty() && c.exitCode == 2) {
      EXPECT_TRUE(run.errors.starts_with("gob: ?[1mN.GOB: ")) << run.errors;
    } else {
      EXPECT_EQ(run.errors, c.errors.empty() ? "" : GobLines(c.errors)) << what;
    }
  }
}

// extract -v names each file extracted and, with -k, each kept; remove -v
// each entry removed: the names shown, the files made under the stored bytes.
TEST(GobShown, VerboseLinesShowTheNames) {
  const RunLocale locale("C");
  TempFolder folder;
  const std::string name = "DIR\\E\x7F.TXT";
  WriteFile(folder / "V.GOB", BuildArchive({{name, "x"}, {"PLAIN", "p"}}));
  const RunResult extracted = RunGob(folder.path(), {"x", "-v", "V.GOB"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(extracted.output, GobLines({"DIR\\E?.TXT", "PLAIN"}));
  EXPECT_EQ(ReadFile(folder / "DIR" / "E\x7F.TXT"), "x");
  WriteFile(folder / "PLAIN", "mine");
  for (const char* keep : {"-k", "--skip-old-files"}) {
    const RunResult kept = RunGob(folder.path(), {"x", "-v", keep, "V.GOB"});
    EXPECT_EQ(kept.exitCode, 0) << kept.errors;
    EXPECT_EQ(kept.output, GobLines({"kept DIR\\E?.TXT (exists)", "kept PLAIN (exists)"})) << keep;
    const RunResult silent = RunGob(folder.path(), {"x", keep, "V.GOB"});
    EXPECT_EQ(silent.output, "") << keep;
  }
  EXPECT_EQ(ReadFile(folder / "PLAIN"), "mine");
  const RunResult removed = RunGob(folder.path(), {"rm", "-v", "V.GOB", "dir"});
  EXPECT_EQ(removed.exitCode, 0) << removed.errors;
  EXPECT_EQ(removed.output, GobLines({"DIR\\E?.TXT"}));
}

// A name whose bytes are UTF-8 shows as UTF-8, any other as Windows-1252,
// where the locale's character set is UTF-8; elsewhere the stored bytes,
// control characters aside.
TEST(GobShown, NamesFollowTheLocalesCharacterSet) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "the character set is the locale's on POSIX; on Win32 only a console is "
                    "written UTF-16, and a test's pipe gets the stored bytes as in the C locale";
  }
  TempFolder folder;
  const std::vector<std::string> stored = {
      "caf\xC3\xA9",  // UTF-8
      "caf\xE9",      // Windows-1252
      "CSI\xC2\x9B"
      "2J",        // UTF-8 of U+009B, which starts an escape sequence
      "\x81\x9B",  // Windows-1252: undefined (a C1 control), then a quote sign
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : stored) files.emplace_back(name, "");
  WriteFile(folder / "U.GOB", BuildArchive(files));
  struct Case {
    const char* locale;
    std::vector<std::string> names;
    std::string missing;  // how "caf\xE9X", given and found nowhere, is repeated
  };
  const std::vector<Case> cases = {
      {"C.UTF-8", {"caf\xC3\xA9", "caf\xC3\xA9", "CSI?2J", "?\xE2\x80\xBA"}, "caf\xC3\xA9X"},
      {"C", stored, "caf\xE9X"},
      {"POSIX", stored, "caf\xE9X"},
  };
  for (const Case& c : cases) {
    const RunLocale locale(c.locale);
    const RunResult run = RunGob(folder.path(), {"list", "U.GOB"});
    std::vector<std::string> lines;
    for (const std::string& name : c.names) lines.push_back("         0  " + name);
    lines.push_back("         0  4 entries");
    EXPECT_EQ(run.output, GobLines(lines)) << c.locale;
    const RunResult missing = RunGob(folder.path(), {"list", "U.GOB", "caf\xE9X"});
    EXPECT_EQ(missing.errors, "gob: U.GOB: " + c.missing + ": no such entry" + Nl()) << c.locale;
  }
  // extract makes the files under the stored bytes, whatever it shows.
  const RunLocale locale("C.UTF-8");
  const RunResult extracted = RunGob(folder.path(), {"x", "-v", "U.GOB", "caf*"});
  EXPECT_EQ(extracted.output, GobLines({"caf\xC3\xA9", "caf\xC3\xA9"}));
  EXPECT_TRUE(fs::exists(folder / "caf\xC3\xA9"));
  EXPECT_TRUE(fs::exists(folder / "caf\xE9"));
}

// --json's name is the decoded name, every control character escaped; raw
// keeps the bytes, for scripts that need them.
TEST(GobShown, JsonNameIsDecodedAndRawIsExact) {
  TempFolder folder;
  const std::vector<std::pair<std::string, std::string>> names = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"A\x1B\x7F\xC2\x9B", "A\x1B\x7F\xC2\x9B"},
      // Part by part: the UTF-8 folder as stored, the Windows-1252 file decoded.
      {"na\xC3\xAFve\\caf\xE9", "na\xC3\xAFve\\caf\xC3\xA9"},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [stored, decoded] : names) files.emplace_back(stored, "");
  WriteFile(folder / "J.GOB", BuildArchive(files));
  const RunResult run = RunGob(folder.path(), {"list", "--json", "J.GOB"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const Json json = ParseJson(run.output);
  ASSERT_EQ(json.items.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(json.items[i].Member("name")->text, names[i].second) << i;
    std::string hex;
    for (const char c : names[i].first) {
      constexpr std::string_view Digits = "0123456789abcdef";
      hex += Digits[static_cast<uint8_t>(c) >> 4];
      hex += Digits[static_cast<uint8_t>(c) & 0x0F];
    }
    EXPECT_EQ(json.items[i].Member("raw")->text, hex) << i;
  }
  EXPECT_NE(run.output.find("\"A\\u001b\\u007f\\u009b\""), std::string::npos) << run.output;
}

}  // namespace
