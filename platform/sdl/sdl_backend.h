// The windowed backend: a desktop window through SDL2, real time, and the
// keyboard of the machine. This header is free of SDL types so that the
// program's entry point can include it.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace kalvex::plat {

// A backend that opens a window titled "KALVEX" showing the screen at 1x or
// 2x, kept at its aspect ratio with black borders. It catches SIGINT, SIGTERM
// and SIGHUP from open() to close() (see end_signals.h); after one of them,
// or when the window is closed, the next poll or wait throws RunEnded{0}, and
// a game held up by a display that does not answer ends with status 0 half a
// second after the signal.
std::unique_ptr<Backend> make_sdl_backend();

}  // namespace kalvex::plat
