// The progress line of a long run on a terminal: one line on standard error,
// rewritten in place, with the frames done, their total, the frames a second
// and the time left; cleared when the run ends. Nothing of it ever goes to a
// file or a pipe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/runner/video_options.h"

namespace kalvex::runner {

class ProgressLine {
 public:
  // A run longer than this shows the line unless it was asked for (a video
  // export, --progress), which shows it from the start.
  static constexpr auto kQuietFor = std::chrono::seconds(2);
  // The line is rewritten at most this often.
  static constexpr auto kEvery = std::chrono::milliseconds(250);

  // `total`: the tick the run ends at. `asked`: the line is wanted from the
  // start (the run makes a video).
  ProgressLine(Progress mode, bool asked, std::uint64_t total);
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The run is at tick `done`.
  void update(std::uint64_t done);
  // Clears the line, if one was shown.
  void finish();

 private:
  bool on_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::duration quiet_{};
  std::uint64_t total_;
  std::uint32_t calls_ = 0;
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

// The text of the line (without the carriage return): "frame 1234 of 12000,
// 1830 frames/s, 0:06 left".
std::string progress_text(std::uint64_t done, std::uint64_t total, double seconds);

}  // namespace kalvex::runner
