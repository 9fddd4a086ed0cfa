// Hits, scoring and the attackers' fire.

#include "objects/hits.h"

#include "game/screens.h"
#include "game/shared.h"
#include "game/ship_loss.h"
#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "player/input.h"

namespace kalvex {

namespace {

// The erase of a hit object. The saucers' differs from the per-frame erase.
void erase_hit(int i, double x, double y, double size) {
  setcolor(0);
  setfillstyle(1, 0);
  const float kind = meteor[i][2];
  if (kind == 0) {
    fillellipse(x, y, size + 2, size + 2);
    line(x - 4 * size, y, x + 4 * size, y);
  } else if (kind < 3) {
    fillellipse(x, y, size + 5, size);
  } else {
    fillellipse(x, y, size + 1, size);
  }
}

// Score by the colour alone, never by the kind.
void score(int i) {
  switch (farg[i]) {
    case 14:  // meteors
      poang = static_cast<float>(static_cast<double>(poang) + 10);
      break;
    case 12:  // attackers and red saucers
      poang = static_cast<float>(static_cast<double>(poang) + 40);
      break;
    case 10:  // green saucers: a ship, up to ten
      poang = static_cast<float>(static_cast<double>(poang) + 40);
      if (liv < 10) liv = static_cast<std::int16_t>(liv + 1);
      break;
    case 9:  // blue saucers: must not be shot
      poang = static_cast<float>(static_cast<double>(poang) - 40);
      liv = static_cast<std::int16_t>(liv - 1);
      cls(0);
      break;
    default:  // light cyan and light magenta
      poang = static_cast<float>(static_cast<double>(poang) + 80);
      break;
  }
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
  const double x = meteor[i][0];
  const double y = meteor[i][1];
  const double size = stor[i];
  // An open box of half-width size + 1: a sight centre on its edge misses.
  const bool inside = x - (size + 1) < shipx && size + 1 + x > shipx && y - (size + 1) < shipy &&
                      size + 1 + y > shipy;
  if (!inside || skott <= 1) return;
  erase_hit(i, x, y, size);
  score(i);
  kill_meteor(i);
  stor[i] = 0.0f;
}

void attacker_fire(int i) {
  if (!(stor[i] > 3) || kill != 0) return;
  const int j = random(30);
  const int w = getmaxx();
  const int h = getmaxy();
  setcolor(7);
  rectangle(0, 16, w, h);
  rectangle(2, 18, w - 2, h - 2);
  setcolor(15);
  rectangle(1, 17, w - 1, h - 1);
  const double x = meteor[i][0];
  const double y = meteor[i][1];
  const double size = stor[i];
  // The muzzle flash: the first draw is the vertical radius.
  const int b = random(2) + 1;
  const int a = random(2) + 1;
  ellipse(x, y, 0, 360, a, b);
  line(x - size, y, x + size, y);
  meteor[i][4] = static_cast<float>(size + meteor[i][4]);  // jumps outward
  if (j == 0) {
    hit_flash();
    ledtext();
    setcolor(15);
    outtextxy(cx(), cy() + 50, "Shoot Down the Enemy! (Red Ships)");
    kill_ship();
  }
}

}  // namespace kalvex
