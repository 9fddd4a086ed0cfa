// A snapshot of a run of the game: every global that decides its future
// (the game's variables and tables, the console's cursor and generator, the
// drawing state, the keyboard buffer and key repeat, the tick counts and
// the screen's pixels) and where the run is (its stack; see
// resume_point.h). Going back to a snapshot and running on gives exactly the
// frames the run gave from there the first time.
//
// Snapshots are taken at the end of a tick, by a listener of the ticker
// that is the last one told of the tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "platform/seam/keyboard.h"
#include "platform/seam/resume_point.h"
#include "platform/seam/ticker.h"

namespace kalvex::window {

class Snapshot {
 public:
  // Keeps the state of the run at the end of tick `tick`. Returns false;
  // returns true (a second time) when the run is resumed here.
  bool take(std::uint64_t tick);
  // Puts the kept globals back. The run itself goes on with resume().
  void put_back() const;
  // Where the run was: plat::run_resumable resumes it there (after
  // put_back).
  const plat::ResumePoint& where() const { return where_; }

  std::uint64_t tick() const { return tick_; }
  // The memory it takes.
  std::size_t bytes() const;

 private:
  std::uint64_t tick_ = 0;
  std::vector<std::uint8_t> globals_;  // the game's variables and tables, one after another
  ConsoleState console_{};
  DrawState draw_{};
  plat::KeyBuffer keys_{};
  plat::TypematicRate rate_{};
  plat::Ticker::State ticker_{};
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> screen_;  // two pixels a byte
  plat::ResumePoint where_;
};

}  // namespace kalvex::window
