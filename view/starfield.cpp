// The starfield: 200 stars in polar coordinates around the vanishing point,
// moving outward, speeding up, brightening and growing with age, turning with
// the swirl. Each frame every star erases its last pixels, moves and draws.

#include "view/starfield.h"

#include <bit>
#include <cmath>
#include <cstddef>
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

// The pixels of one star drawn or erased at (x, y), one putpixel each.
struct Pixels {
  double x, y;
  template <std::size_t N>
  void put(const Offset (&set)[N], int color) const {
    // The offset is added to the float position before truncation.
    for (const Offset& o : set) putpixel(x + o.dx, y + o.dy, color);
  }
};

// The same pixels for a star whose every pixel lies on the screen: the
// centre is truncated once and the offsets are added to it. For x >= 0,
// truncation is the floor, so x + dx truncates to trunc(x) + dx. Every
// pixel is stored without a branch; the rows whose pixels changed are
// gathered as bits (bit k: row y - 2 + k) and marked at the end, so the
// record and the dirty flag are as the pixel writes leave them.
struct Stamp {
  plat::Surface& s;
  std::uint8_t* centre;
  std::ptrdiff_t w;
  int y;
  unsigned rows = 0;
  template <std::size_t N>
  void put(const Offset (&set)[N], int color) {
    const auto v = static_cast<std::uint8_t>(color & 15);
    for (const Offset& o : set) {
      std::uint8_t& p = centre[o.dy * w + o.dx];
      rows |= static_cast<unsigned>(p != v) << (o.dy + 2);
      p = v;
    }
  }
  void mark() const {
    for (unsigned bits = rows; bits != 0; bits &= bits - 1) s.changed(y - 2 + std::countr_zero(bits));
  }
};

// The star of brightness class `cls` at (x, y).
template <class Pen>
[[gnu::always_inline]] inline void draw_star(Pen& pen, int cls) {
  if (cls <= 1) {
    pen.put(kCentre, DARKGRAY);
  } else if (cls <= 3) {
    pen.put(kCentre, LIGHTGRAY);
  } else if (cls == 4) {
    pen.put(kCentre, WHITE);
  } else if (cls == 5) {
    pen.put(kCentre, WHITE);
    pen.put(kArms, LIGHTGRAY);
  } else {
    pen.put(kCentre, WHITE);
    pen.put(kArms, WHITE);
    pen.put(kCorners, LIGHTGRAY);
    pen.put(kTips, LIGHTGRAY);
    pen.put(kOuter, DARKGRAY);
  }
}

// Blackens exactly the pixels draw_star drew for the same class.
template <class Pen>
[[gnu::always_inline]] inline void erase_star(Pen& pen, int cls) {
  pen.put(kCentre, BLACK);
  if (cls >= 5) pen.put(kArms, BLACK);
  if (cls >= 6) {
    pen.put(kCorners, BLACK);
    pen.put(kTips, BLACK);
    pen.put(kOuter, BLACK);
  }
}

// The stamp serves where the engine's code for a pixel at a floating-point
// position is dear (WebAssembly); elsewhere each pixel is tested.
#if defined(__wasm__)
constexpr bool kStamped = true;
#else
constexpr bool kStamped = false;
#endif

// The pixels of the star of class `cls` at (x, y), drawn or erased.
template <bool kErase>
[[gnu::always_inline]] inline void star_at(int cls, double x, double y, bool stamped) {
  if (stamped) {
    plat::Surface& screen = plat::screen();
    // How far the star's pixels reach from its centre.
    const int reach = cls <= 4 ? 0 : cls == 5 ? 1 : 2;
    if (x >= reach && x < screen.width - reach && y >= reach && y < screen.height - reach) {
      const int iy = truncate_in_range(y);
      Stamp pen{screen, screen.row(iy) + truncate_in_range(x), screen.width, iy};
      kErase ? erase_star(pen, cls) : draw_star(pen, cls);
      pen.mark();
      return;
    }
  }
  const Pixels pen{x, y};
  kErase ? erase_star(pen, cls) : draw_star(pen, cls);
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

void detail::star_pixels(int cls, double x, double y, bool erase, bool stamped) {
  erase ? star_at<true>(cls, x, y, stamped) : star_at<false>(cls, x, y, stamped);
}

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
    star_at<true>(slask, s[kX], s[kY], kStamped);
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
    star_at<false>(slask, s[kX], s[kY], kStamped);
  }
}

}  // namespace kalvex
