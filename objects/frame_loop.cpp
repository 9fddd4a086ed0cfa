// One action frame: for each slot in play a sight step, the hit test, the
// explosion step and the flight of the object; then the remaining sight steps
// so that every frame has twenty, and the shot's advance.

#include "objects/frame_loop.h"

#include <cmath>
#include <cstdint>

#include "game/shared.h"
#include "game/state.h"
#include "objects/explosions.h"
#include "objects/hits.h"
#include "objects/spawn.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/trig.h"
#include "player/input.h"
#include "player/sight.h"
#include "view/swirl.h"

namespace kalvex {

namespace {

enum Field { kX, kY, kKind, kAngle, kRadius };

// The sight's four arms, from `from` to `to` pixels off its centre.
void sight_arms(double sx, double sy, int from, int to) {
  const coord x = sx;
  const coord y = sy;
  line(sx - to, y, sx - from, y);
  line(sx + from, y, sx + to, y);
  line(x, sy - to, x, sy - from);
  line(x, sy + from, x, sy + to);
}

// Blacken the sight (and any white cross), poll the player while in play, and
// draw the sight again where it now stands.
void sight_step() {
  setcolor(0);
  sight_arms(shipx, shipy, 1, 5);
  if (kill == 0) game_on();
  setcolor(9);
  sight_arms(shipx, shipy, 1, 2);
  setcolor(1);
  sight_arms(shipx, shipy, 3, 5);
}

// Draw the object again in black, by its kind, where it was drawn last.
void erase_object(int i) {
  const double x = meteor[i][kX];
  const double y = meteor[i][kY];
  const double size = stor[i];
  const float kind = meteor[i][kKind];
  setcolor(0);
  setfillstyle(1, 0);
  if (kind == 0) {
    fillellipse(x, y, size + 2, size + 2);
    line(x - 4 * size, y, x + 4 * size, y);
  } else if (kind < 3) {
    // Radius size + 3 covers both drawn radii of a wobbling saucer.
    fillellipse(x, y, size + 3, size + 3);
  } else {
    fillellipse(x, y, size + 1, size);
  }
}

// The play area shrinks as the object grows; values on a bound are inside.
bool left_play_area(int i) {
  const double x = meteor[i][kX];
  const double y = meteor[i][kY];
  const double size = stor[i];
  return y > getmaxy() - size - 20 || y < size + 40 || x < size + 30 || x > getmaxx() - size - 30;
}

// A widening spiral: every line is stored in 32 bits before the next reads it.
void fly(int i) {
  float* m = meteor[i];
  stor[i] = static_cast<float>(stor[i] + 0.04);
  m[kRadius] = static_cast<float>(m[kRadius] * (stor[i] * 0.007 + 1));
  m[kAngle] = static_cast<float>(stor[i] * 0.008 * (static_cast<double>(ballh) / 2) + m[kAngle]);
  m[kX] = static_cast<float>(m[kRadius] * trig::cos(static_cast<double>(m[kAngle])) + cx());
  m[kY] = static_cast<float>(m[kRadius] * trig::sin(static_cast<double>(m[kAngle])) + cy());
}

// A red saucer may turn into an attacker, one time in a hundred; the size
// thresholds are strict.
void kind_change(int i) {
  const int k = random(100);
  float& kind = meteor[i][kKind];
  if (k == 0 && kind == 1 && farg[i] == 12 && stor[i] > 2) kind = 0;
  if (k == 0 && kind == 2 && farg[i] == 12 && stor[i] > 1) kind = 0;
}

// Draw the object by its kind; an attacker marks the frame and may fire.
void draw_object(int i, std::int16_t& rod) {
  const double x = meteor[i][kX];
  const double y = meteor[i][kY];
  const double size = stor[i];
  const float kind = meteor[i][kKind];
  const int colour = farg[i];
  if (kind == 0) {
    setcolor(colour - 8);
    setfillstyle(1, colour);
    rod = 1;
    fillellipse(x, y, size + 2, size + 2);
    ellipse(x, y, 0, 360, size + 1, size);
    line(x - 4 * size, y, x + 4 * size, y);
    attacker_fire(i);
  } else if (kind == 1) {
    setcolor(colour - 8);
    setfillstyle(1, colour - 8);
    fillellipse(x, y, size, size + ballh);
  } else if (kind == 2) {
    setcolor(colour - 8);
    setfillstyle(1, colour);
    fillellipse(x, y, size + ballh, size);
  } else if (kind == 3) {
    setcolor(0);
    setfillstyle(6, 6);
    fillellipse(x, y, size + 1, size);
  }
}

}  // namespace

void meteorer() {
  std::int16_t i = 0;
  std::int16_t ant = level;
  if (ant > 19) ant = 20;
  std::int16_t rod = 0;

  while (i < ant) {
    sight_step();
    if (skott > 1) shoots();
    hit_test(i);
    if (blow[i][5][1] != 0) {
      blow_meteor(i);  // may end the explosion and respawn the slot
      meteor[i][kRadius] = static_cast<float>(getmaxx() + 50);
    }
    if (stor[i] != 0.0f) {
      erase_object(i);
      if (left_play_area(i) && blow[i][5][1] == 0) nollstall(i);
      fly(i);
      kind_change(i);
      draw_object(i, rod);
    }
    ++i;
  }

  // The remaining sight steps; an attacker on the screen keeps the shot live.
  while (ant < 20) {
    sight_step();
    if (rod == 1) skott = 2;
    if (skott > 1) shoots();
    ++ant;
  }

  if (skott > 0) ++skott;
  if (skott > 10) skott = 0;
}

}  // namespace kalvex
