// gob's progress bar, on a clock and a terminal of the test's own: shown
// only towards a terminal and only after about a second, moved by bytes,
// and out of the way of every line.
#include <gtest/gtest.h>

#include <regex>

#include "gob.h"
#include "gob_support.h"
#include "progress.h"
#include "system.h"

using namespace gobtools;
using namespace gobtools_test;

namespace {

// What takes the bar away: a blank line's worth of the bar's width.
const std::string Cleared = std::string("\r").append(48, ' ').append("\r");

// The bar drawn at a share of the work.
std::string Bar(int percent) {
  const auto filled = static_cast<size_t>(percent * 40 / 100);
  return std::string("\r[")
      .append(filled, '#')
      .append(40 - filled, ' ')
      .append("] ")
      .append(std::to_string(percent))
      .append("%");
}

// A terminal of the test's, or none, and a clock that moves only when told.
class FakeSeam {
 public:
  explicit FakeSeam(bool terminal) {
    UseProgressSeam({[terminal] { return terminal; }, [this] { return now; },
                     [this](std::string_view text) { written += text; }});
  }
  ~FakeSeam() { UseProgressSeam(SystemProgressSeam()); }
  FakeSeam(const FakeSeam&) = delete;
  FakeSeam& operator=(const FakeSeam&) = delete;

  int64_t now = 5000;
  std::string written;
};

// One step of a run: the clock moved on, then bytes done, or a line written.
struct Step {
  int64_t later;  // milliseconds since the step before
  int64_t bytes;  // done, or -1 for a line
};

struct BarCase {
  const char* what;
  bool terminal;
  std::vector<Step> steps;  // on work of 1000 bytes
  std::string written;      // on standard error, the line's text "L" included
};

TEST(GobProgress, ShownOnATerminalAfterASecondAndOutOfTheWayOfLines) {
  const std::vector<BarCase> cases = {
      {"not a terminal", false, {{2000, 500}, {0, -1}, {2000, 500}}, "L"},
      {"done within a second", true, {{400, 500}, {0, -1}, {500, 500}}, "L"},
      {"after a second", true, {{400, 100}, {700, 400}}, Bar(50) + Cleared},
      // Redrawn at most every 100 ms; the last state is drawn once time allows.
      {"redrawn", true, {{1000, 100}, {50, 100}, {60, 100}}, Bar(10) + Bar(30) + Cleared},
      {"a line",
       true,
       {{1000, 250}, {10, -1}, {10, 250}},
       Bar(25) + Cleared + std::string("L") + Bar(25) + Cleared},
      {"a line before it shows",
       true,
       {{10, -1}, {1000, 250}},
       std::string("L") + Bar(25) + Cleared},
      {"more than the whole", true, {{1000, 5000}}, Bar(100) + Cleared},
  };
  for (const BarCase& c : cases) {
    FakeSeam seam(c.terminal);
    {
      ProgressBar bar(1000);
      for (const Step& step : c.steps) {
        seam.now += step.later;
        if (step.bytes >= 0) {
          ProgressBar::Advance(step.bytes);
        } else {
          ProgressBar::BeforeLine();
          seam.written += "L";
          ProgressBar::AfterLine();
        }
      }
    }
    EXPECT_EQ(seam.written, c.written) << c.what;
  }
}

// A clock that moves a second at each look: every step may draw.
class SteppingSeam {
 public:
  explicit SteppingSeam(bool terminal) {
    UseProgressSeam({[terminal] { return terminal; }, [this] { return now += 1000; },
                     [](std::string_view text) { WriteError(text); }});
  }
  ~SteppingSeam() { UseProgressSeam(SystemProgressSeam()); }
  SteppingSeam(const SteppingSeam&) = delete;
  SteppingSeam& operator=(const SteppingSeam&) = delete;

 private:
  int64_t now = 0;
};

RunResult RunGobHere(const fs::path& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "gob");
  return RunInProcess(gobtools::RunGob,
                      {.folder = folder, .commandLine = arguments, .captureErrors = true});
}

// Each diagnostic starts on a line of its own: at the start, or after the
// bar was taken away.
testing::AssertionResult LinesStartClean(const std::string& errors) {
  for (size_t at = errors.find("gob: "); at != std::string::npos;
       at = errors.find("gob: ", at + 1)) {
    if (at != 0 && errors.compare(at - Cleared.size(), Cleared.size(), Cleared) != 0 &&
        errors[at - 1] != '\n') {
      return testing::AssertionFailure()
             << "a line mixed with the bar at " << at << ": " << errors.substr(0, at + 40);
    }
  }
  return testing::AssertionSuccess();
}

// In whole runs: one large entry moves the bar; diagnostics and -v lines
// never share a line with it; nothing of it reaches standard output, and
// nothing at all where standard error is no terminal.
TEST(GobProgress, RunsShowOneBarOutOfTheWayOfTheirLines) {
  const std::string large = PatternBytes(9 * 1000 * 1000, 4);  // three steps of the bar
  struct RunCase {
    std::vector<std::string> arguments;
    int exitCode;
  };
  const std::vector<RunCase> cases = {
      {{"x", "-v", "-C", "out", "CUT.GOB"}, 1},
      {{"create", "-v", "-C", "in", "NEW.GOB"}, 0},
      {{"add", "-v", "A.GOB", "in"}, 0},
      {{"rm", "-v", "A.GOB", "SMALL.TXT"}, 0},
  };
  for (const bool terminal : {true, false}) {
    for (const RunCase& c : cases) {
      TempFolder folder;
      const std::string archive = BuildArchive({{"LARGE.BIN", large}, {"SMALL.TXT", "s"}});
      WriteFile(folder / "A.GOB", archive);
      std::string cut = BuildArchive({{"LARGE.BIN", large}, {"SMALL.TXT", "s"}, {"CUT", "cut"}});
      cut.resize(cut.size() - 1);  // CUT's data end outside: a diagnostic on extraction
      WriteFile(folder / "CUT.GOB", cut);
      WriteFile(folder / "in" / "LARGE.BIN", large);
      fs::create_directory(folder / "out");
      const std::string shown = c.arguments.front() + (terminal ? " on a terminal" : "");
      SteppingSeam seam(terminal);
      const RunResult run = RunGobHere(folder.path(), c.arguments);
      EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.errors;
      EXPECT_EQ(run.output.find('\r'), std::string::npos) << shown;
      if (!terminal) {
        EXPECT_EQ(run.errors.find('\r'), std::string::npos) << shown;
        continue;
      }
      // Moved within the large entry: a share well short of it all.
      EXPECT_TRUE(std::regex_search(run.errors, std::regex("\\] [1-8][0-9]?%")))
          << shown << run.errors;
      EXPECT_TRUE(run.errors.ends_with(Cleared) || run.errors.ends_with("\n")) << shown;
      EXPECT_TRUE(LinesStartClean(run.errors)) << shown;
    }
  }
}

}  // namespace
