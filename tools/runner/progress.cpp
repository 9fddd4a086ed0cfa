/*
 * Decides when a run's progress line may appear and what it says. Each update() passes a terminal
 * check, a call counter and two time limits before it formats and prints. A printed line sets
 * shown_, which finish() needs to clear it and then resets, so the destructor's second call does
 * nothing.
 */
#include "tools/runner/progress.h"

#include <cstdio>
#include <string>

#include "platform/os/system.h"

namespace kalvex::runner {

ProgressLine::ProgressLine(Progress mode, bool asked, std::uint64_t total) : total_(total) {
  on_ = mode != Progress::kOff && plat::os::is_terminal(stderr);
  if (mode == Progress::kAuto && !asked) quiet_ = kQuietFor;
}

std::string progress_text(std::uint64_t done, std::uint64_t total, double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  char text[128];
  // A done beyond total would wrap the unsigned subtraction below, so that case gets the short
  // text.
  if (rate > 0 && total >= done) {
    // Adding 0.5 rounds to whole seconds: 1234 of 12000 at 1830 frames/s leaves 10766 / 1830 =
    // 5.88, shown as 0:06.
    const auto left = static_cast<unsigned long long>(static_cast<double>(total - done) / rate + 0.5);
    std::snprintf(text, sizeof text, "frame %llu of %llu, %.0f frames/s, %llu:%02llu left",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total), rate,
                  left / 60, left % 60);
  } else {
    std::snprintf(text, sizeof text, "frame %llu of %llu", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
  }
  return text;
}

void ProgressLine::update(std::uint64_t done) {
  // The clock is read only every few ticks: a tick takes microseconds.
  if (!on_ || (++calls_ & 63) != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - began_ < quiet_ || now - last_ < kEvery) return;
  last_ = now;
  const std::string text = progress_text(done, total_, std::chrono::duration<double>(now - began_).count());
  // Back to the line's start, the text, and the rest of the old line cleared.
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::finish() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace kalvex::runner
