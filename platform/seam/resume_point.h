// Where a run of the game is, kept so that the run can go on from there
// again later: the game is procedures with loops of their own that wait
// inside delay() and kbhit(), so "where it is" is its stack. A run started
// by run_resumable() keeps its stack between the capture and the run's base
// (the frame of run_resumable) and the registers a jump back needs;
// resuming puts that stack back in place and jumps into the capture, which
// returns a second time. Together with a copy of every global that decides
// the game (which the caller keeps and puts back), that is the whole state
// of the run.
//
// This holds because the game's stack between its base and a frame end
// holds plain values only: no frame there owns memory or points into
// another frame that the resumed run would not have. The caller keeps to
// two rules: resume only from the same call of the same function that
// started the capturing run (so the base is at the same address; resume()
// refuses otherwise), and only after the run it leaves has ended by an
// exception (so no frame of it is left to be cut off).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvex::plat {

struct ResumePoint {
  bool empty() const { return stack.empty(); }
  // The bytes of stack kept.
  std::size_t bytes() const { return stack.size() * sizeof(std::uintptr_t); }

  // What capture() keeps and resuming reads; nothing else touches them.
  void* jump[5] = {};
  std::uintptr_t low = 0;   // the lowest address kept
  std::uintptr_t base = 0;  // the run's base when kept
  std::vector<std::uintptr_t> stack;
};

// Whether this build can keep and resume a run (the web build cannot: its
// stack is not memory the program can copy).
bool can_resume();

// Runs `body` as a run that can be captured, or, with `from`, resumes the
// run captured there. Call it from one place only, and always from the same
// depth of the program's stack.
void run_resumable(void (*body)(), const ResumePoint* from);

// Keeps where the run is in `p`; returns false. When the run is resumed at
// `p`, returns true. Only inside run_resumable().
bool capture(ResumePoint& p);

// Whether a run of run_resumable() is going on (captures are possible).
bool in_resumable_run();

}  // namespace kalvex::plat
