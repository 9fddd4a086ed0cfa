// The starfield: 200 stars in polar coordinates around the vanishing point,
// moving outward, speeding up, brightening and growing with age, turning with
// the swirl. Each frame every star erases its last pixels, moves and draws.

#include "view/starfield.h"

#include <cmath>
#include <cstdint>

#include "game/state.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "platform/dos/trig.h"
#include "view/swirl.h"

namespace kalvex {

float star[kStars][Star::kFields] = {};

namespace {

using enum Star::Field;

struct Offset {
  int dx, dy;
};

constexpr Offset kCentre[] = {{0, 0}};
constexpr Offset kArms[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr Offset kCorners[] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
constexpr Offset kTips[] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
// Not symmetric: two pixels on the row above the centre, two in the column to
// its right, none mirrored. The erase uses the same four.
constexpr Offset kOuter[] = {{-2, -1}, {2, -1}, {1, -2}, {1, 2}};

template <std::size_t N>
void put(const Offset (&set)[N], double x, double y, int color) {
  // The offset is added to the float position before truncation.
  for (const Offset& o : set) putpixel(x + o.dx, y + o.dy, color);
}

// The star of brightness class `cls` at (x, y).
void draw_star(int cls, double x, double y) {
  if (cls <= 1) {
    put(kCentre, x, y, DARKGRAY);
  } else if (cls <= 3) {
    put(kCentre, x, y, LIGHTGRAY);
  } else if (cls == 4) {
    put(kCentre, x, y, WHITE);
  } else if (cls == 5) {
    put(kCentre, x, y, WHITE);
    put(kArms, x, y, LIGHTGRAY);
  } else {
    put(kCentre, x, y, WHITE);
    put(kArms, x, y, WHITE);
    put(kCorners, x, y, LIGHTGRAY);
    put(kTips, x, y, LIGHTGRAY);
    put(kOuter, x, y, DARKGRAY);
  }
}

// Blackens exactly the pixels draw_star drew for the same class.
void erase_star(int cls, double x, double y) {
  put(kCentre, x, y, BLACK);
  if (cls >= 5) put(kArms, x, y, BLACK);
  if (cls >= 6) {
    put(kCorners, x, y, BLACK);
    put(kTips, x, y, BLACK);
    put(kOuter, x, y, BLACK);
  }
}

// Outside the star area (strictly beyond a limit); on the closing screen the
// area is the whole screen with a 5-pixel margin.
bool out_of_area(double x, double y) {
  if (level == -1) {
    return x < -5 || x > getmaxx() + 5 || y < -5 || y > getmaxy() + 5;
  }
  return x < 20 || x > getmaxx() - 20 || y < 40 || y > getmaxy() - 30;
}

}  // namespace

// Five draws, in this order. The x and y chosen here are never shown: the next
// move replaces them; until then they serve the erase and the area test.
void nollstall_star_init(int i) {
  float* s = star[i];
  s[kX] = static_cast<float>(random(getmaxx() - 40) + 20);
  s[kY] = static_cast<float>(random(getmaxy() - 40) + 20);
  s[kAge] = 0.0f;
  s[kRadius] = static_cast<float>(random(getmaxx() / 2) + 30);
  s[kAngle] = static_cast<float>(random(17649) * 0.00001);
  const int turns = random(72) + 1;
  s[kAngle] = static_cast<float>(static_cast<double>(s[kAngle]) + turns);
}

void stars() {
  for (int i = 0; i < kStars; ++i) {
    float* s = star[i];
    // The class drawn this frame is the one of the age before the move.
    auto slask = static_cast<std::int16_t>(s[kAge]);
    erase_star(slask, s[kX], s[kY]);
    if (out_of_area(s[kX], s[kY])) {
      nollstall_star_init(i);
      slask = 0;
    }
    // Each field is stored in 32 bits before the next line reads it.
    s[kAge] = static_cast<float>(s[kAge] + 0.05);
    s[kRadius] = static_cast<float>(s[kRadius] * (1 + s[kAge] * 0.002));
    s[kAngle] = static_cast<float>(s[kAngle] + (s[kAge] * 0.003) * (static_cast<double>(ballh) / 2));
    s[kX] = static_cast<float>(s[kRadius] * trig::cos(static_cast<double>(s[kAngle])) + ballx);
    s[kY] = static_cast<float>(s[kRadius] * trig::sin(static_cast<double>(s[kAngle])) + bally);
    draw_star(slask, s[kX], s[kY]);
  }
}

}  // namespace kalvex
