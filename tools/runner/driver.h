// The run's driver: hands the scripted keys to the platform's ticker (which
// counts frames and ticks and delivers them), writes the trace and the shots
// at frame ends and ends the run at the tick limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/draw/surface.h"
#include "platform/seam/ticker.h"
#include "tools/runner/key_script.h"
#include "tools/runner/options.h"
#include "tools/runner/progress.h"
#include "tools/runner/trace_writer.h"
#include "tools/runner/video_capture.h"

namespace kalvex::runner {

// Exit status of a run whose trace or shot could not be written.
inline constexpr int kWriteFailed = 3;
// Exit status of bad options or a bad key script.
inline constexpr int kBadInput = 2;

class Driver : public plat::TickListener {
 public:
  // `trace` (may be null) receives one line per frame end; `trace_name`
  // names it in messages. The driver does not close it. `video` and
  // `progress` (may be null) hear the frame ends and ticks.
  Driver(const Options& options, std::vector<KeyEvent> script, std::FILE* trace, std::string trace_name,
         VideoCapture* video = nullptr, ProgressLine* progress = nullptr);
  ~Driver() override;
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Sets the ticker up afresh with the script and this driver as its
  // listener, and delivers the keys of tick 0. Returns false when the tick
  // limit is 0 and the run is over before it began.
  bool begin();

  // Frames up to this tick are not traced nor shot: the run starts from a
  // save state there.
  void set_start_tick(std::uint64_t tick) { start_tick_ = tick; }

  void on_frame_end(std::uint64_t frame, std::uint64_t tick) override;
  void on_key(std::uint64_t tick, plat::Keystroke key) override;
  void on_tick(std::uint64_t tick) override;

  // Writes out what is left of the trace. Returns false (see error()) when
  // the trace or a shot could not be written.
  bool finish();
  // Whether writing the trace failed (a partial trace is not worth keeping).
  bool trace_failed() const { return trace_.failed(); }

  std::uint64_t frame() const { return plat::ticker().frame(); }
  std::uint64_t tick() const { return plat::ticker().tick(); }
  // Why the run ended with kWriteFailed.
  const std::string& error() const { return error_; }

 private:
  [[noreturn]] void fail(std::string message);
  // The screen at the 4:3 shape (a 640 x 350 one stretched to 640 x 480 by
  // nearest rows), or the screen itself when it has that shape.
  const plat::Surface& four_by_three(const plat::Surface& s);

  void save_state(std::uint64_t tick);

  Options options_;
  std::vector<KeyEvent> script_;  // until begin() hands it to the ticker
  std::uint64_t start_tick_ = 0;
  std::vector<KeyEvent> delivered_;  // with --save-state, the keys so far
  bool saved_ = false;
  TraceWriter trace_;
  VideoCapture* video_;
  ProgressLine* progress_;
  std::string error_;
  plat::Surface stretched_;  // the last stretched shot
};

// The options of a run of `script`: its seed, mode and end unless the
// command line gave them.
Options apply_replay_lines(const Options& given, const KeyScript& script);

// Joins a save state and a key script that goes on from it: the state's
// seed and screen, its keys and then the script's. Returns false with the
// error when the state has no end tick, or the script has keys at or before
// it or names another seed or screen.
bool continue_state(const KeyScript& state, std::string_view state_name, KeyScript& script,
                    std::string& error);

// Loads and checks the key script, makes the shot folder when there are shots
// and starts the trace and the video (all before the game starts), runs the
// game and returns the exit status. Each failure is one line on standard
// error, after "`program`: ". The trace and the video appear under their
// names only when the run is over; a run that a caught signal stops (see
// end_signals.h) keeps neither.
int run(const Options& options, const char* program = "kalvex-headless");
// The same for a script already read.
int run(const Options& options, KeyScript script, const char* program = "kalvex-headless");

}  // namespace kalvex::runner
