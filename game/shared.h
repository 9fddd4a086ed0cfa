// Helpers every subsystem of the game shares.
#pragma once

#include <cstdint>

#include "platform/dos/graphics.h"

namespace kalvex {

// The screen centre, asked of the graphics library at each use and halved in
// integers (319, 239 on a 640 x 480 screen).
inline int cx() { return getmaxx() / 2; }
inline int cy() { return getmaxy() / 2; }

// A float expression truncated toward zero into a 16-bit integer, as the
// graphics calls take their coordinates.
inline std::int16_t trunc16(double v) { return coord(v).v; }

}  // namespace kalvex
