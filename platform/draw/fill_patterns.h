// The fill pattern numbers that setfillstyle takes, shared by the graphics
// library and the drawing primitives under it.
#pragma once

namespace kalvex {

enum FillPattern : int {
  EMPTY_FILL = 0,
  SOLID_FILL = 1,
  LINE_FILL = 2,
  LTSLASH_FILL = 3,
  LTBKSLASH_FILL = 6,
  XHATCH_FILL = 8,
};

}  // namespace kalvex
