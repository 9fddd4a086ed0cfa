// What the window program does once its options are parsed: checks a replay
// file and creates the recording and the trace (all before any window
// opens), plays the game on a backend, and completes the files.
#pragma once

#include "platform/seam/backend.h"
#include "platform/seam/ticker.h"
#include "tools/window_options.h"

namespace kalvex::window {

// Plays one run of the game on `backend` and returns the exit status: the
// game's own (0, or 1 without a display), 2 for a bad replay file or a
// recording or trace that cannot be created (one line on standard error,
// before the backend is opened), 3 when writing the recording or the trace
// failed during the game.
//
// With `replay`, the recording's keys enter at their ticks and the
// keyboard's keys are ignored (the backend's own controls still work); the
// run ends at its `end` tick, or earlier when the game ends by itself.
// With `record`, every keystroke that enters the buffer is written with its
// tick as it happens, and `end` with the tick at which the run ended
// however it ended (the game over, the window closed, a signal).
// `extra` (may be null) is told the ticks and keys too (the clip maker).
int play(const Options& options, plat::Backend& backend, plat::TickListener* extra = nullptr);

// --replay FILE --video OUT: the recording as a video, made headless as
// kalvex-headless makes it, without a window. Returns the runner's status.
int export_replay(const Options& options);

}  // namespace kalvex::window
