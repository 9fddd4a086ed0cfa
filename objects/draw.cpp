// An object drawn by its kind, and erased again.

#include "objects/draw.h"

#include "objects/hits.h"
#include "objects/spawn.h"
#include "platform/dos/graphics.h"
#include "view/swirl.h"

namespace kalvex {

// Reads the stored position, size and kind, so it has to run before fly(), kind_change() or a
// respawn alters them.
void erase_object(int i, int saucer_dx, int saucer_dy) {
  const double x = meteor[i][Meteor::kX];
  const double y = meteor[i][Meteor::kY];
  const double size = stor[i];
  const float kind = meteor[i][Meteor::kKind];
  setcolor(0);
  setfillstyle(1, 0);
  if (kind == kAttacker) {
    fillellipse(x, y, size + 2, size + 2);
    line(x - 4 * size, y, x + 4 * size, y);
  } else if (kind < kMeteor) {
    fillellipse(x, y, size + saucer_dx, size + saucer_dy);
  } else {
    fillellipse(x, y, size + 1, size);
  }
}

void draw_attacker(double x, double y, double size, int colour) {
  // Light red, 12, gives 4, red, for the outline and the bar.
  setcolor(colour - 8);
  setfillstyle(1, colour);
  fillellipse(x, y, size + 2, size + 2);
  ellipse(x, y, 0, 360, size + 1, size);
  line(x - 4 * size, y, x + 4 * size, y);
}

// `rod` is set here but never cleared, so one attacker among the slots drawn is enough to mark the
// whole frame for the caller.
void draw_object(int i, std::int16_t& rod) {
  const double x = meteor[i][Meteor::kX];
  const double y = meteor[i][Meteor::kY];
  const double size = stor[i];
  const float kind = meteor[i][Meteor::kKind];
  const int colour = farg[i];
  if (kind == kAttacker) {
    rod = 1;
    draw_attacker(x, y, size, colour);
    // Firing enlarges the polar radius but leaves x and y alone, so the next frame's erase still
    // finds this ball.
    attacker_fire(i);
  } else if (kind == kDarkSaucer) {
    setcolor(colour - 8);
    setfillstyle(1, colour - 8);
    fillellipse(x, y, size, size + ballh);
  } else if (kind == kBrightSaucer) {
    setcolor(colour - 8);
    setfillstyle(1, colour);
    fillellipse(x, y, size + ballh, size);
  } else if (kind == kMeteor) {
    setcolor(0);
    setfillstyle(6, 6);
    fillellipse(x, y, size + 1, size);
  }
}

}  // namespace kalvex
