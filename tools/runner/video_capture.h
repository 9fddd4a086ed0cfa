// A run as a video: the picture on the screen during each wait of the game,
// shown for as long as the game's clock says it was on the screen.
//
// The game shows what it drew whenever it waits: a frame's picture for its
// retrace wait and delay (40 ms on the instruction screen, 50 ms in play),
// each colour of a hit flash for its 100 ms. So each wait gives one picture,
// from the end of the wait before it to its own end on the run's virtual
// clock. The pause waits on no clock: it polls the keyboard, and a recording
// keeps only how many idle ticks it lasted; each idle tick shows the paused
// picture for kIdleTickMs.
//
// A picture belongs to the frame it is drawn in (frame F ends with the F-th
// frame wait), which --video-range selects by; the video's time starts at 0
// with the first picture kept.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/seam/headless_backend.h"
#include "platform/video/video_writer.h"
#include "tools/runner/video_options.h"

namespace kalvex::runner {

class VideoCapture : public plat::HeadlessBackend::Listener {
 public:
  // How long the picture of an idle tick of the pause is shown.
  static constexpr std::int64_t kIdleTickMs = 1000;

  // `writer` (null: the timeline is followed and nothing is written) gets
  // the pictures; `clock` is the run's backend.
  VideoCapture(const VideoOptions& options, plat::VideoWriter* writer);
  void set_clock(const plat::HeadlessBackend* clock) { clock_ = clock; }
  // Nothing before this tick is shown: the run starts from a save state.
  void set_start_tick(std::uint64_t tick) { start_tick_ = tick; }

  void on_wait(unsigned ms) override;
  void on_polled(bool) override {}
  // From the run's tick listener: frame ends, and every tick (an idle tick
  // is a tick without a frame end).
  void on_frame_end(std::uint64_t tick) { frame_end_tick_ = tick; }
  void on_tick(std::uint64_t tick);

  // Writes what --video-last held back. Returns false when writing failed
  // (now or during the run; see error()).
  bool flush();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // Pictures written (or, without a writer, that would have been).
  std::uint64_t pictures() const { return pictures_; }

 private:
  // A picture kept for --video-last, its pixels as runs of (count, colour).
  struct Held {
    std::vector<std::uint8_t> runs;
    std::int64_t start_us;
    std::int64_t end_us;
  };

  void picture(std::int64_t start_us, std::int64_t end_us);
  void emit(const plat::Surface& s, std::int64_t start_us, std::int64_t end_us);

  VideoOptions options_;
  plat::VideoWriter* writer_;
  const plat::HeadlessBackend* clock_ = nullptr;
  std::int64_t pause_us_ = 0;     // idle ticks' time, which the virtual clock lacks
  std::int64_t last_end_us_ = 0;  // where the last picture ended, pauses included
  std::uint64_t frame_end_tick_ = UINT64_MAX;
  std::uint64_t start_tick_ = 0;
  bool started_ = false;
  std::int64_t origin_us_ = 0;  // the first kept picture's start
  std::int64_t cut_us_ = 0;     // taken out of long pictures so far
  std::uint64_t pictures_ = 0;
  std::deque<Held> held_;
  plat::Surface scratch_;
  std::string error_;
};

}  // namespace kalvex::runner
