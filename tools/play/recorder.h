// Writing a game as a replay file while it is played: the seed and screen
// first, then one line for every tick at which keystrokes entered the
// keyboard buffer, and the end tick when the game is over.
//
// The file is written in place under its own name, each tick's line as soon
// as the tick is complete, straight to the file (no user-space buffer). A
// game that is killed or crashes so leaves a recording that replays up to
// its last key under the name the player gave; only the `end` line is
// missing. (A unique temporary renamed at the end would protect a reader
// from half a file, but a killed game would then leave its keys under a
// random name, or nowhere; the lines here are whole, so a reader of a
// growing recording only ever misses the newest keys.)
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/seam/ticker.h"
#include "tools/runner/key_script.h"

namespace kalvex::window {

class Recorder : public plat::TickListener {
 public:
  Recorder() = default;
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Creates `path` and writes the header lines. An existing file is an error
  // unless `force`, which replaces it (a regular file is removed first, so
  // that its other names and a link's target are left alone). Errors are
  // "--record: ..." messages. `mode` is the screen the game is played on.
  bool open(const std::string& path, bool force, std::uint32_t seed, runner::ScreenMode mode,
            std::string& error);
  bool is_open() const { return fd_ >= 0; }

  // A comment line after the first, written by open() (the speed played at).
  void set_note(std::string note) { note_ = std::move(note); }

  // The game went back (or elsewhere) in time: the file is written again
  // with the seed and the keys of the timeline kept, up to tick `upto`, and
  // the keys that enter again up to that tick are not written twice.
  void rewrite(std::uint32_t seed, const std::vector<plat::TimedKey>& keys, std::uint64_t upto);

  void on_key(std::uint64_t tick, plat::Keystroke key) override;
  // Writes the tick's line. A write that fails ends the run (RunEnded{3}),
  // the file cut back to its last whole line.
  void on_tick(std::uint64_t tick) override;

  // Completes the recording with "end T", syncs and closes it. Returns false
  // with the error when the file could not be written.
  bool finish(std::uint64_t end_tick, std::string& error);
  // Closes and removes the file: nothing was recorded (the window never
  // opened).
  void discard();

  // For a program that must end at once (from a signal handler or a lost
  // display), with async-signal-safe calls only: writes the end line at the
  // last tick begun, or with `discard` (the window never showed a frame)
  // removes the file. Returns false when the end line could not be written.
  bool end_now(bool discard) noexcept;
  // Why the run ended with status 3, if it did here.
  const std::string& error() const { return error_; }

 private:
  bool write_all(const std::string& text);
  std::string header(std::uint32_t seed) const;

  int fd_ = -1;
  std::string path_;
  bool regular_ = false;       // a file, which a failed write cuts back
  std::uint64_t written_ = 0;  // bytes of whole lines in the file
  // Lock-free, as a signal handler reads them.
  std::atomic<std::uint64_t> tick_{0};  // the last tick begun
  std::atomic<bool> writing_{false};
  std::string line_;  // the keys of the tick being delivered
  std::uint64_t line_tick_ = 0;
  std::uint64_t skip_until_ = 0;  // keys up to this tick are in the file already
  bool skipping_ = false;
  std::string note_;
  runner::ScreenMode screen_ = runner::ScreenMode::kVga;
  std::string error_;
};

}  // namespace kalvex::window
