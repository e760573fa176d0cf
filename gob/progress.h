// The one progress bar of a long run of gob (extract, create, add, remove):
// on standard error when it is a terminal, shown once the work has taken
// about a second, counting bytes, so that one large entry moves it too. It
// never mixes with a line: it is taken away before each line gob writes and
// drawn again after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "checked_file.h"

namespace gobtools {

// What the bar asks of the system; tests give their own.
struct ProgressSeam {
  std::function<bool()> isTerminal;             // whether standard error is a terminal
  std::function<int64_t()> now;                 // milliseconds of a clock that only moves on
  std::function<void(std::string_view)> write;  // to standard error, at once
};
// The system's: ErrorIsTerminal, Milliseconds, WriteError.
ProgressSeam SystemProgressSeam();
// The seam the run's bars use from now on (the system's unless a test sets another).
void UseProgressSeam(ProgressSeam seam);

// The run's bar while it lives; at most one at a time.
class ProgressBar {
 public:
  // For work of total bytes; shown only towards a terminal.
  explicit ProgressBar(int64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Takes the bar away for good, before the run's last lines.
  void Finish();

  // What the run's bar, if any, is told.
  static void Advance(int64_t bytes);
  // The bytes it has been told of; 0 without a bar.
  static int64_t Done();
  // Around a line written to either stream: the bar taken away, then drawn again.
  static void BeforeLine();
  static void AfterLine();

 private:
  void Draw();
  void Clear();

  static constexpr int64_t ShowAfter = 1000;   // milliseconds: a shorter run shows no bar
  static constexpr int64_t RedrawEvery = 100;  // milliseconds
  static constexpr size_t BarWidth = 40;

  ProgressSeam seam_;
  bool enabled_;
  int64_t total_;
  int64_t start_ = 0;
  int64_t done_ = 0;
  int64_t drawn_ = 0;  // when it was last drawn
  bool shown_ = false;
  bool hiddenForLine_ = false;
};

// Copies size bytes as CopyData does, telling the run's bar as it goes.
void CopyCounted(TCheckedFile& from, TCheckedFile& to, int32_t size, uint8_t* buffer);

}  // namespace gobtools
