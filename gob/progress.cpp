#include "progress.h"

#include <algorithm>

#include "gob_format.h"
#include "program.h"
#include "system.h"

namespace gobtools {

namespace {

// The bar moves after every this many transfer blocks (about 4 MB) of an entry.
constexpr int32_t BlocksBetweenSteps = 64;

ProgressSeam runSeam = SystemProgressSeam();
ProgressBar* runBar = nullptr;  // the bar of the work in progress, if any

}  // namespace

ProgressSeam SystemProgressSeam() {
  return {[] { return ErrorIsTerminal(); }, [] { return Milliseconds(); },
          [](std::string_view text) { WriteError(text); }};
}

void UseProgressSeam(ProgressSeam seam) {
  runSeam = std::move(seam);
}

ProgressBar::ProgressBar(int64_t total)
    : seam_(runSeam), enabled_(seam_.isTerminal()), total_(std::max<int64_t>(total, 0)) {
  if (enabled_) start_ = seam_.now();
  runBar = this;
}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Finish() {
  Clear();
  enabled_ = false;
  if (runBar == this) runBar = nullptr;
}

void ProgressBar::Advance(int64_t bytes) {
  if (runBar == nullptr) return;
  ProgressBar& bar = *runBar;
  bar.done_ += std::max<int64_t>(bytes, 0);
  if (!bar.enabled_) return;
  const int64_t now = bar.seam_.now();
  if (now - bar.start_ < ShowAfter || (bar.shown_ && now - bar.drawn_ < RedrawEvery)) return;
  bar.drawn_ = now;
  bar.Draw();
}

int64_t ProgressBar::Done() {
  return runBar == nullptr ? 0 : runBar->done_;
}

void ProgressBar::BeforeLine() {
  if (runBar == nullptr) return;
  runBar->hiddenForLine_ = runBar->shown_;
  runBar->Clear();
}

void ProgressBar::AfterLine() {
  // Drawn again only where it was shown: a line alone never brings it up.
  if (runBar == nullptr || !runBar->hiddenForLine_) return;
  runBar->hiddenForLine_ = false;
  runBar->Draw();
}

void ProgressBar::Draw() {
  if (!enabled_) return;
  const int64_t percent = total_ > 0 ? std::min<int64_t>(done_ * 100 / total_, 100) : 100;
  const auto filled = static_cast<size_t>(percent * static_cast<int64_t>(BarWidth) / 100);
  seam_.write("\r[" + std::string(filled, '#') + std::string(BarWidth - filled, ' ') + "] " +
              std::to_string(percent) + "%");
  shown_ = true;
}

// Takes the bar away, so that what follows starts on a clean line.
void ProgressBar::Clear() {
  if (shown_) seam_.write("\r" + std::string(BarWidth + 8, ' ') + "\r");
  shown_ = false;
}

void CopyCounted(TCheckedFile& from, TCheckedFile& to, int32_t size, uint8_t* buffer) {
  constexpr int32_t Step = BlocksBetweenSteps * TransferBlock;
  // Whole blocks in each step: the copy is CopyData's, block for block.
  for (int32_t left = std::max(size, 0); left > 0;) {
    const int32_t part = std::min(left, Step);
    CopyData(from, to, part, buffer);
    ProgressBar::Advance(part);
    left -= part;
  }
}

}  // namespace gobtools
