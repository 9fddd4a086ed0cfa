// The edge markers that show the sight's position along the four frame edges,
// and the white cross of a live shot.

#include "player/sight.h"

#include "game/shared.h"
#include "platform/dos/graphics.h"
#include "player/input.h"

namespace kalvex {

// Four markers on the innermost frame line, pointing at the centre, in the
// current colour (lines) and fill style (bars). Several corners come bottom
// before top or right before left; the bar fills the same rectangle.
void rita_skepp() {
  const double sx = shipx;
  const double sy = shipy;
  const coord x = sx, xl = sx - 2, xr = sx + 2;
  const coord y = sy, yt = sy - 2, yb = sy + 2;
  const int w = getmaxx();
  const int h = getmaxy();
  bar(xl, h - 2, xr, h - 13);  // bottom
  line(x, h - 2, x, h - 16);
  bar(xl, 18, xr, 28);  // top
  line(x, 18, x, 31);
  bar(2, yt, 13, yb);  // left
  line(2, y, 13, y);
  bar(w - 2, yt, w - 13, yb);  // right
  line(w - 2, y, w - 13, y);
}

// Arms 1 to 5 pixels off the centre on each side; the centre pixel is not
// drawn. The colour stays white.
void shoots() {
  const double sx = shipx;
  const double sy = shipy;
  const coord x = sx;
  const coord y = sy;
  setcolor(15);
  line(sx - 5, y, sx - 1, y);
  line(sx + 1, y, sx + 5, y);
  line(x, sy - 5, x, sy - 1);
  line(x, sy + 5, x, sy + 1);
}

}  // namespace kalvex
