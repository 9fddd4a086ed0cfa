// The run's driver: counts frames and ticks from the headless backend's
// waits and polls, delivers the scripted keys, writes the trace and the shots
// and ends the run at the tick limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless_backend.h"
#include "tools/runner/key_script.h"
#include "tools/runner/options.h"

namespace kalvex::runner {

// Exit status of a run whose trace or shot could not be written.
inline constexpr int kWriteFailed = 3;
// Exit status of bad options or a bad key script.
inline constexpr int kBadInput = 2;

class Driver : public plat::HeadlessBackend::Listener {
 public:
  // The wait that ends a frame, and the empty polls that make an idle tick.
  static constexpr unsigned kFrameWaitMs = 40;
  static constexpr int kIdlePollsPerTick = 1000;

  // `trace` (may be null) receives one line per frame end; `trace_name`
  // names it in messages. The driver does not close it.
  Driver(const Options& options, std::vector<KeyEvent> script, std::FILE* trace, std::string trace_name);

  // Delivers the keys of tick 0. Returns false when the tick limit is 0 and
  // the run is over before it began.
  bool begin();

  void on_wait(unsigned ms) override;
  void on_polled(bool found) override;

  // Writes out what is left of the trace. Returns false (see error()) when
  // the trace or a shot could not be written.
  bool finish();
  // Whether writing the trace failed (a partial trace is not worth keeping).
  bool trace_failed() const { return trace_failed_; }

  std::uint64_t frame() const { return frame_; }
  std::uint64_t tick() const { return tick_; }
  // Why the run ended with kWriteFailed.
  const std::string& error() const { return error_; }

 private:
  void deliver();
  void end_if_limit();
  bool flush_trace();
  [[noreturn]] void fail(std::string message);

  Options options_;
  std::vector<KeyEvent> script_;
  std::size_t next_key_ = 0;
  std::size_t next_shot_ = 0;
  std::FILE* trace_;
  std::string trace_name_;
  std::string buffer_;
  std::uint64_t frame_ = 0;
  std::uint64_t tick_ = 0;
  int idle_polls_ = 0;
  std::string error_;
  bool trace_failed_ = false;
};

// Loads and checks the key script, makes the shot folder when there are shots
// and starts the trace (all before the game starts), runs the game and
// returns the exit status. Each failure is one line on standard error. The
// trace file appears under its name only when the run is over.
int run(const Options& options);

}  // namespace kalvex::runner
