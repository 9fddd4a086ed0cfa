// Hits, scoring and the attackers' fire.

#include "objects/hits.h"

#include <cstdint>
#include <iterator>

#include "game/screens.h"
#include "game/shared.h"
#include "game/ship_loss.h"
#include "game/state.h"
#include "objects/draw.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "player/input.h"

namespace kalvex {

namespace {

// What a hit scores, by the object's colour alone, never by its kind: the
// points, a ship won (up to ten in reserve) or lost, and whether the screen
// is cleared.
struct Award {
  int points;
  int ships;
  bool clears;
};
constexpr int kFirstColour = 9;
constexpr Award kAwards[] = {
    {-40, -1, true},  // 9 light blue saucers: must not be shot
    {40, +1, false},  // 10 light green saucers: a ship
    {80, 0, false},   // 11 light cyan saucers
    {40, 0, false},   // 12 light red: attackers and red saucers
    {80, 0, false},   // 13 light magenta saucers
    {10, 0, false},   // 14 yellow meteors
};
constexpr Award kOtherColour = {80, 0, false};
constexpr int kMaxShips = 10;

void score(int i) {
  const int row = farg[i] - kFirstColour;
  const Award& a = row >= 0 && row < static_cast<int>(std::size(kAwards)) ? kAwards[row] : kOtherColour;
  poang = static_cast<float>(static_cast<double>(poang) + a.points);
  if (a.ships < 0 || (a.ships > 0 && liv < kMaxShips)) liv = static_cast<std::int16_t>(liv + a.ships);
  if (a.clears) cls(0);
}

// The screen flashes blue, light blue, white, light blue, blue for 100 ms each.
void hit_flash() {
  constexpr int kFlash[] = {1, 9, 15, 9, 1};
  for (int colour : kFlash) {
    cls(colour);
    delay(100);
  }
  cls(0);
}

}  // namespace

void hit_test(int i) {
  const double x = meteor[i][Meteor::kX];
  const double y = meteor[i][Meteor::kY];
  const double size = stor[i];
  // An open box of half-width size + 1: a sight centre on its edge misses.
  const bool inside =
      x - (size + 1) < shipx && size + 1 + x > shipx && y - (size + 1) < shipy && size + 1 + y > shipy;
  if (!inside || skott <= 1) return;
  erase_object(i, 5, 0);
  score(i);
  kill_meteor(i);
  stor[i] = 0.0f;
}

void attacker_fire(int i) {
  if (!(stor[i] > 3) || kill != 0) return;
  const int j = random(30);
  play_area_frame(7, 15);  // the frame lights up grey and white
  const double x = meteor[i][Meteor::kX];
  const double y = meteor[i][Meteor::kY];
  const double size = stor[i];
  // The muzzle flash: the first draw is the vertical radius.
  const int b = random(2) + 1;
  const int a = random(2) + 1;
  ellipse(x, y, 0, 360, a, b);
  line(x - size, y, x + size, y);
  meteor[i][Meteor::kRadius] = static_cast<float>(size + meteor[i][Meteor::kRadius]);  // jumps outward
  if (j == 0) {
    hit_flash();
    ledtext();
    setcolor(15);
    outtextxy(cx(), cy() + 50, "Shoot Down the Enemy! (Red Ships)");
    kill_ship();
  }
}

}  // namespace kalvex
