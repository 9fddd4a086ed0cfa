// One action frame: for each slot in play a sight step, the hit test, the
// explosion step and the flight of the object; then the remaining sight steps
// so that every frame has twenty, and the shot's advance.

#include "objects/frame_loop.h"

#include <cmath>
#include <cstdint>

#include "game/shared.h"
#include "game/state.h"
#include "objects/draw.h"
#include "objects/explosions.h"
#include "objects/hits.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "platform/dos/trig.h"
#include "player/input.h"
#include "player/sight.h"
#include "view/swirl.h"

namespace kalvex {

namespace {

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

// The play area shrinks as the object grows; values on a bound are inside.
bool left_play_area(int i) {
  const double x = meteor[i][Meteor::kX];
  const double y = meteor[i][Meteor::kY];
  const double size = stor[i];
  return y > getmaxy() - size - 20 || y < size + 40 || x < size + 30 || x > getmaxx() - size - 30;
}

// A widening spiral: every line is stored in 32 bits before the next reads it.
void fly(int i) {
  float* m = meteor[i];
  float& radius = m[Meteor::kRadius];
  float& angle = m[Meteor::kAngle];
  stor[i] = static_cast<float>(stor[i] + 0.04);
  radius = static_cast<float>(radius * (stor[i] * 0.007 + 1));
  angle = static_cast<float>(stor[i] * 0.008 * (static_cast<double>(ballh) / 2) + angle);
  m[Meteor::kX] = static_cast<float>(radius * trig::cos(static_cast<double>(angle)) + cx());
  m[Meteor::kY] = static_cast<float>(radius * trig::sin(static_cast<double>(angle)) + cy());
}

// A red saucer may turn into an attacker, one time in a hundred; the size
// thresholds are strict.
void kind_change(int i) {
  const int k = random(100);
  float& kind = meteor[i][Meteor::kKind];
  if (k == 0 && kind == kDarkSaucer && farg[i] == 12 && stor[i] > 2) kind = kAttacker;
  if (k == 0 && kind == kBrightSaucer && farg[i] == 12 && stor[i] > 1) kind = kAttacker;
}

}  // namespace

void meteorer() {
  std::int16_t i = 0;
  std::int16_t ant = level;
  if (ant > kSlots - 1) ant = kSlots;
  std::int16_t rod = 0;

  while (i < ant) {
    sight_step();
    if (skott > 1) shoots();
    hit_test(i);
    if (blow[i][Blow::kState][Blow::kActive] != 0) {
      blow_meteor(i);  // may end the explosion and respawn the slot
      meteor[i][Meteor::kRadius] = static_cast<float>(getmaxx() + 50);
    }
    if (stor[i] != 0.0f) {
      // Radius size + 3 covers both drawn radii of a wobbling saucer.
      erase_object(i, 3, 3);
      if (left_play_area(i) && blow[i][Blow::kState][Blow::kActive] == 0) nollstall(i);
      fly(i);
      kind_change(i);
      draw_object(i, rod);
    }
    ++i;
  }

  // The remaining sight steps; an attacker on the screen keeps the shot live.
  while (ant < kSlots) {
    sight_step();
    if (rod == 1) skott = 2;
    if (skott > 1) shoots();
    ++ant;
  }

  if (skott > 0) ++skott;
  if (skott > 10) skott = 0;
}

}  // namespace kalvex
