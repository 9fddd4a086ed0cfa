// The drawing primitives, the font and the fill patterns (platform/draw/raster.h).
#include "platform/draw/raster.h"
#include "platform/draw/style_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kalvex::plat {
namespace {

using i64 = std::int64_t;
// The ellipse inequality outgrows 64 bits at the largest radii: with a = b = 32767 and dx = 32831,
// 4 dx^2 (2b+1)^2 is about 1.85e19, just above 2^64. The __extension__ mark keeps pedantic builds
// quiet about the non-standard type.
__extension__ typedef unsigned __int128 u128;

// The dirty flag is put down after the fill, so a test that finds it set knows that its own
// drawing did it.
Surface make(int w, int h, int c = 0) {
  Surface s;
  s.resize(w, h);
  s.fill(c);
  s.dirty = false;
  return s;
}

// Adds the comparison result as 0 or 1, so any colour other than bg counts once. Drawing in the
// colour bg itself would go unnoticed, which is why the tests pick colours that differ from the
// background.
int count_not(const Surface& s, int bg) {
  int n = 0;
  for (auto p : s.px) n += p != bg;
  return n;
}

using PixelSet = std::set<std::pair<int, int>>;

// The set keeps its pairs sorted by x and then y, whatever the scan order; std::includes in
// ContainedInLargerRadii depends on that order.
PixelSet pixels_not(const Surface& s, int bg) {
  PixelSet out;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.at(x, y) != bg) out.insert({x, y});
  return out;
}

// fill_pattern gives a pointer that is null for some numbers; it is followed without a test here
// because SOLID_FILL must have a pattern.
const Pattern& solid() { return *fill_pattern(SOLID_FILL); }

// ------------------------------------------------------------- references

// The line rule stepped over every pixel, unclipped: from the end with the
// smaller major coordinate, minor offset floor((2kn + d) / 2d) on step k.
std::vector<std::pair<i64, i64>> reference_line(i64 x1, i64 y1, i64 x2, i64 y2) {
  std::vector<std::pair<i64, i64>> out;
  // On an exact diagonal both distances are equal and x counts as the major axis.
  const bool x_major = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
  i64 p1 = x_major ? x1 : y1, q1 = x_major ? y1 : x1, p2 = x_major ? x2 : y2, q2 = x_major ? y2 : x2;
  // Starting from the smaller major coordinate makes the result independent of the order in which
  // the end points are given. The minor coordinates have to be swapped along with the major ones,
  // or the line would be mirrored.
  if (p1 > p2) {
    std::swap(p1, p2);
    std::swap(q1, q2);
  }
  // n is a plain distance and sign carries the direction. Rounding is therefore done on a
  // non-negative number, where integer division is a floor for lines going either way.
  const i64 d = p2 - p1, n = std::llabs(q2 - q1), sign = q2 >= q1 ? 1 : -1;
  for (i64 k = 0; k <= d; ++k) {
    const i64 m = d == 0 ? 0 : (2 * k * n + d) / (2 * d);
    const i64 p = p1 + k, q = q1 + sign * m;
    out.push_back(x_major ? std::pair{p, q} : std::pair{q, p});
  }
  return out;
}

// The ellipse's definition, pixel by pixel: offset (dx, dy) is in the shape
// of radii (a, b) when 4 dx^2 (2b+1)^2 + 4 dy^2 (2a+1)^2 <= (2a+1)^2 (2b+1)^2.
bool in_ellipse(i64 dx, i64 dy, i64 a, i64 b) {
  // The radii must already be non-negative, so callers take absolute values first. Using 2a+1 puts
  // the boundary half a pixel beyond the radius: for a = b = 1, A = B = 9 and the corner (1, 1)
  // gives 36 + 36 = 72 <= 81, so the shape is a full 3 x 3 block. For a = b = 0, offset (1, 0)
  // gives 4 > 1 and only the centre is left.
  const u128 A = static_cast<u128>(2 * a + 1) * static_cast<u128>(2 * a + 1);
  const u128 B = static_cast<u128>(2 * b + 1) * static_cast<u128>(2 * b + 1);
  return 4 * static_cast<u128>(dx * dx) * B + 4 * static_cast<u128>(dy * dy) * A <= A * B;
}
// In the shape with a 4-neighbour outside it.
bool on_outline(i64 dx, i64 dy, i64 a, i64 b) {
  return in_ellipse(dx, dy, a, b) && (!in_ellipse(dx - 1, dy, a, b) || !in_ellipse(dx + 1, dy, a, b) ||
                                      !in_ellipse(dx, dy - 1, a, b) || !in_ellipse(dx, dy + 1, a, b));
}

bool pattern_bit(const Pattern& p, int x, int y) {
  // The top bit of a row byte is the leftmost pixel. Adding 8 before the second remainder brings
  // negative coordinates into 0..7: x = -1 becomes 7, the lowest bit, so the pattern runs on
  // unbroken to the left of and above the origin.
  return ((p[static_cast<std::size_t>(((y % 8) + 8) % 8)] >> (7 - ((x % 8) + 8) % 8)) & 1) != 0;
}

// ---------------------------------------------------------------- pixels

TEST(RasterPixel, ClippedAndDirtyOnlyOnChange) {
  Surface s = make(16, 8);
  // The first four points lie one pixel beyond each edge; the last two are far out, where a
  // computed index could land back inside the buffer.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {16, 0}, {0, 8}, {-30000, 30000}, {32767, -32768}}) {
    draw_pixel(s, x, y, 5);
  }
  EXPECT_EQ(count_not(s, 0), 0);
  EXPECT_FALSE(s.dirty);
  // The last valid pixel of the 16 x 8 surface, so the clip test must not cut one too many either.
  draw_pixel(s, 15, 7, 5);
  EXPECT_EQ(s.at(15, 7), 5);
  EXPECT_TRUE(s.dirty);
  s.dirty = false;
  // Writing the colour that is already there is not a change, so the flag has to stay down.
  draw_pixel(s, 15, 7, 5);
  EXPECT_FALSE(s.dirty);
}

// ------------------------------------------------------------- clipping

// Every primitive, drawn on a small surface and on a large one that holds the
// small one as a window in its middle, gives the same pixels in the window:
// clipping keeps exactly the on-surface part and never wraps.
struct ClipCase {
  const char* name;
  // Draws one shape relative to (ox, oy), so the same call can be made at the small surface's
  // origin and at the window inside the large one.
  std::function<void(Surface&, int ox, int oy)> draw;
};

TEST(RasterClip, EveryEdgeMatchesTheUnclippedShape) {
  constexpr int W = 64, H = 48;  // window; W a multiple of 8, H of 16 (cells)
  constexpr int OX = W, OY = H;  // window origin in the large surface
  // Both window offsets, 64 and 48, are multiples of 8. The patterns are aligned to the surface
  // and not to the shape, so only then do they fall the same way in both pictures.
  const Pattern& hatch = *fill_pattern(XHATCH_FILL);
  const Pattern& slash = *fill_pattern(LTSLASH_FILL);
  const std::vector<ClipCase> cases = {
      {"line left", [](Surface& s, int ox, int oy) { draw_line(s, ox - 20, oy + 5, ox + 10, oy + 30, 3); }},
      {"line right", [](Surface& s, int ox, int oy) { draw_line(s, ox + 50, oy + 2, ox + 90, oy + 40, 3); }},
      {"line top", [](Surface& s, int ox, int oy) { draw_line(s, ox + 5, oy - 30, ox + 20, oy + 10, 3); }},
      {"line bottom", [](Surface& s, int ox, int oy) { draw_line(s, ox + 60, oy + 40, ox + 3, oy + 70, 3); }},
      {"line through corners",
       [](Surface& s, int ox, int oy) { draw_line(s, ox - 10, oy - 7, ox + 75, oy + 55, 3); }},
      {"line steep across",
       [](Surface& s, int ox, int oy) { draw_line(s, ox + 40, oy + 60, ox + 30, oy - 20, 3); }},
      {"hline", [](Surface& s, int ox, int oy) { draw_line(s, ox - 5, oy + 47, ox + 70, oy + 47, 3); }},
      {"vline", [](Surface& s, int ox, int oy) { draw_line(s, ox + 63, oy - 9, ox + 63, oy + 50, 3); }},
      {"rectangle",
       [](Surface& s, int ox, int oy) { draw_rectangle(s, ox - 4, oy - 3, ox + 66, oy + 50, 3); }},
      {"rectangle corner",
       [](Surface& s, int ox, int oy) { draw_rectangle(s, ox + 60, oy + 44, ox + 70, oy + 52, 3); }},
      {"bar",
       [&](Surface& s, int ox, int oy) { fill_bar(s, ox - 9, oy - 5, ox + 20, oy + 60, hatch, 9, 1); }},
      {"bar right",
       [&](Surface& s, int ox, int oy) { fill_bar(s, ox + 70, oy + 10, ox + 40, oy - 3, slash, 9, 1); }},
      {"ellipse left", [](Surface& s, int ox, int oy) { draw_ellipse(s, ox, oy + 20, 0, 360, 12, 9, 3); }},
      {"ellipse right",
       [](Surface& s, int ox, int oy) { draw_ellipse(s, ox + 66, oy + 30, 0, 360, 9, 14, 3); }},
      {"ellipse top arc",
       [](Surface& s, int ox, int oy) { draw_ellipse(s, ox + 30, oy + 2, 30, 250, 20, 9, 3); }},
      {"ellipse around",
       [](Surface& s, int ox, int oy) { draw_ellipse(s, ox + 30, oy + 20, 0, 360, 40, 27, 3); }},
      {"fillellipse bottom",
       [&](Surface& s, int ox, int oy) { fill_ellipse(s, ox + 20, oy + 50, 15, 6, hatch, 9, 1, 4); }},
      {"fillellipse corner",
       [&](Surface& s, int ox, int oy) { fill_ellipse(s, ox - 2, oy - 3, 11, 8, slash, 9, 1, 4); }},
      {"fillellipse over",
       [&](Surface& s, int ox, int oy) { fill_ellipse(s, ox + 32, oy + 24, 50, 40, slash, 9, 1, 4); }},
      {"text left",
       [](Surface& s, int ox, int oy) { draw_text(s, ox, oy + 20, "KALVEX", 14, kCenterText, kCenterText); }},
      {"text right",
       [](Surface& s, int ox, int oy) { draw_text(s, ox + 60, oy, "Level", 14, kLeftText, kCenterText); }},
      {"text bottom", [](Surface& s, int ox,
                         int oy) { draw_text(s, ox + 70, oy + 50, "Score:", 14, kRightText, kBottomText); }},
      {"cells",
       [](Surface& s, int ox, int oy) {
         // The window holds 8 x 3 cells, and the loops go one cell beyond it on each side.
         // Division by 8 and 16 is exact for the window origin, so the cells line up in both
         // surfaces.
         for (int r = -1; r <= 3; ++r)
           for (int c = -1; c <= 8; ++c)
             draw_cell(s, ox / 8 + c, oy / 16 + r, static_cast<unsigned char>('A' + c + r), 7, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surface small = make(W, H, 0);
    // Three windows each way: the middle one is compared, and the ring around it takes what sticks
    // out of the shape.
    Surface large = make(3 * W, 3 * H, 0);
    c.draw(small, 0, 0);
    c.draw(large, OX, OY);
    int expected = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        // A pixel that wrapped round an edge of the small surface would show here, since the large
        // one has room to draw it where it belongs.
        ASSERT_EQ(small.at(x, y), large.at(x + OX, y + OY)) << "at " << x << "," << y;
        expected += large.at(x + OX, y + OY) != 0;
      }
    }
    EXPECT_EQ(count_not(small, 0), expected);
    // The shape does cross the window's edge: part of it lies outside.
    EXPECT_GT(count_not(large, 0), expected);
    EXPECT_EQ(small.px.size(), static_cast<std::size_t>(W * H));
  }
}

// Several of these shapes miss the 64 x 48 surface narrowly. The filled ellipse at x = -30000 with
// radius 29999 ends at column -1, the cell in column 8 starts at x = 64, and the line that misses
// a corner is at y = -1 when it reaches x = 0. The shapes that go around the surface have only
// their outline drawn, and none of it is inside.
TEST(RasterClip, FarOffTheSurfaceDrawsNothing) {
  const std::vector<ClipCase> cases = {
      {"line", [](Surface& s, int, int) { draw_line(s, -30000, -30000, -100, 30000, 3); }},
      {"line above", [](Surface& s, int, int) { draw_line(s, -32768, -1, 32767, -1, 3); }},
      {"line missing a corner", [](Surface& s, int, int) { draw_line(s, -30000, 29, 30000, -31, 3); }},
      {"rectangle around", [](Surface& s, int, int) { draw_rectangle(s, -30000, -30000, 30000, 30000, 3); }},
      {"bar", [](Surface& s, int, int) { fill_bar(s, 32767, 0, 100, -32768, solid(), 3, 3); }},
      {"ellipse around", [](Surface& s, int, int) { draw_ellipse(s, 32, 24, 0, 360, 30000, 30000, 3); }},
      {"ellipse far", [](Surface& s, int, int) { draw_ellipse(s, -32768, -32768, 0, 360, 32767, 32767, 3); }},
      {"fillellipse far",
       [](Surface& s, int, int) { fill_ellipse(s, 32767, 32767, 32767, 32767, solid(), 3, 3, 3); }},
      {"fillellipse left",
       [](Surface& s, int, int) { fill_ellipse(s, -30000, 24, 29999, 29999, solid(), 3, 3, 3); }},
      {"text",
       [](Surface& s, int, int) { draw_text(s, -32768, 20, "FAR AWAY TEXT", 3, kCenterText, kCenterText); }},
      {"text below", [](Surface& s, int, int) { draw_text(s, 10, 48, "BELOW", 3, kLeftText, kTopText); }},
      {"cell", [](Surface& s, int, int) { draw_cell(s, 8, 0, 'A', 3, 3); }},
      {"cell far", [](Surface& s, int, int) { draw_cell(s, -4000, 2000, 'A', 3, 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s = make(64, 48, 0);
    c.draw(s, 0, 0);
    EXPECT_EQ(count_not(s, 0), 0);
    // An unchanged picture is not enough; a shape that puts down no pixel must not report a
    // change.
    EXPECT_FALSE(s.dirty);
  }
}

TEST(RasterClip, HugeLineMatchesTheSteppedReference) {
  struct L {
    int x1, y1, x2, y2;
  };
  // The first two entries are one line given in both directions. Others reach the limits of 16-bit
  // coordinates, where clipping must keep the same rounding as stepping from the far end: starting
  // afresh at the clipped point could shift pixels by one.
  const std::vector<L> lines = {
      {-30000, -30000, 30000, 29999}, {30000, 29999, -30000, -30000}, {-32768, 240, 32767, 239},
      {-32768, -32768, 32767, 32767}, {100, -32768, 540, 32767},      {32767, -20000, -32768, 20000},
      {-5000, 479, 5000, 0},          {639, -31000, 0, 31000},        {-1, -1, 640, 480},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(::testing::Message() << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2);
    Surface s = make(640, 480);
    draw_line(s, l.x1, l.y1, l.x2, l.y2, 7);
    Surface ref = make(640, 480);
    for (auto [x, y] : reference_line(l.x1, l.y1, l.x2, l.y2)) {
      // The reference is not clipped, so each point is tested while still 64 bits wide, before it
      // is narrowed for set.
      if (x >= 0 && y >= 0 && x < 640 && y < 480) ref.set(static_cast<int>(x), static_cast<int>(y), 7);
    }
    EXPECT_EQ(s.px, ref.px);
    // Without this, two empty pictures would pass as equal.
    EXPECT_GT(count_not(s, 0), 0);
  }
}

TEST(RasterClip, ManyLinesMatchTheSteppedReference) {
  // A fixed start value gives the same 3000 lines on each run, so a failure can be repeated.
  std::uint32_t state = 12345;
  const auto next = [&](int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    // The low bits of a generator that wraps at 2^32 repeat after short periods, so the lowest 8
    // are thrown away. Both ends of the range can occur: for -60..100 the remainder is taken by
    // 161.
    return lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  for (int i = 0; i < 3000; ++i) {
    // On a 40 x 30 surface these ranges reach 60 pixels beyond each edge, which mixes lines wholly
    // inside, crossing and wholly outside.
    const int x1 = next(-60, 100), y1 = next(-60, 90), x2 = next(-60, 100), y2 = next(-60, 90);
    Surface s = make(40, 30);
    draw_line(s, x1, y1, x2, y2, 7);
    Surface ref = make(40, 30);
    // Points off the surface go to set untested here, so this reference needs set to leave such
    // points out.
    for (auto [x, y] : reference_line(x1, y1, x2, y2)) ref.set(static_cast<int>(x), static_cast<int>(y), 7);
    ASSERT_EQ(s.px, ref.px) << x1 << "," << y1 << " - " << x2 << "," << y2;
  }
}

// ------------------------------------------------------------------ lines

TEST(RasterLine, EndPointsOrderAndShape) {
  struct L {
    int x1, y1, x2, y2;
  };
  // The list holds a single point, both axes, both diagonals, shallow and steep slopes and lines
  // with exact halves.
  const std::vector<L> lines = {
      {10, 10, 10, 10}, {3, 7, 40, 7},   {40, 7, 3, 7},    {20, 2, 20, 45},  {5, 5, 45, 45},
      {45, 5, 5, 45},   {0, 0, 63, 1},   {0, 1, 63, 0},    {7, 3, 8, 40},    {2, 40, 61, 11},
      {30, 0, 33, 47},  {1, 20, 62, 21}, {10, 30, 14, 28}, {50, 10, 47, 17}, {0, 47, 63, 0},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(::testing::Message() << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2);
    Surface ab = make(64, 48), ba = make(64, 48);
    draw_line(ab, l.x1, l.y1, l.x2, l.y2, 9);
    draw_line(ba, l.x2, l.y2, l.x1, l.y1, 9);
    // The two directions must agree pixel for pixel, so that a line can be erased by naming its
    // ends in the other order.
    EXPECT_EQ(ab.px, ba.px);
    EXPECT_EQ(ab.at(l.x1, l.y1), 9);
    EXPECT_EQ(ab.at(l.x2, l.y2), 9);
    const int dx = std::abs(l.x2 - l.x1), dy = std::abs(l.y2 - l.y1);
    // One pixel for each step along the longer axis, both ends included; the single point gives 0
    // + 1 = 1.
    EXPECT_EQ(count_not(ab, 0), std::max(dx, dy) + 1);
    // One pixel on each major coordinate, within half a pixel of the ideal line.
    const PixelSet px = pixels_not(ab, 0);
    for (auto [x, y] : px) {
      // The longer axis decides which coordinate is checked, with ties going to x as in the
      // reference. A single point enters neither branch, which also avoids dividing by zero.
      if (dx >= dy && dx > 0) {
        const double ideal = l.y1 + static_cast<double>(l.y2 - l.y1) * (x - l.x1) / (l.x2 - l.x1);
        // The limit includes 0.5 itself because ties do occur: from (10,30) to (14,28) the ideal y
        // at x = 11 is 29.5 and the pixel is at 29.
        EXPECT_LE(std::abs(y - ideal), 0.5) << x << "," << y;
      } else if (dy > 0) {
        const double ideal = l.x1 + static_cast<double>(l.x2 - l.x1) * (y - l.y1) / (l.y2 - l.y1);
        EXPECT_LE(std::abs(x - ideal), 0.5) << x << "," << y;
      }
    }
  }
}

TEST(RasterLine, HorizontalAndVerticalAreExact) {
  Surface s = make(64, 48);
  // Drawn from right to left; columns 4 to 50 make 47 pixels, both ends included.
  draw_line(s, 50, 12, 4, 12, 6);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(s.at(x, 12), (x >= 4 && x <= 50) ? 6 : 0) << x;
  EXPECT_EQ(count_not(s, 0), 47);
  Surface v = make(64, 48);
  draw_line(v, 9, 40, 9, 3, 6);
  for (int y = 0; y < 48; ++y) EXPECT_EQ(v.at(9, y), (y >= 3 && y <= 40) ? 6 : 0) << y;
  EXPECT_EQ(count_not(v, 0), 38);
}

// A vertical line over a column already partly in its colour, at every
// start and length: the pixels of a pixel-by-pixel write, the neighbouring
// columns untouched, and the dirty flag set exactly when a pixel changed.
TEST(RasterLine, VerticalOverPartlyDrawnColumn) {
  // A fixed seed keeps the random columns the same from run to run.
  std::mt19937 rng(11);
  for (int y0 = 0; y0 < 12; ++y0) {
    for (int y1 = y0; y1 < 40; ++y1) {
      for (int round = 0; round < 3; ++round) {
        // The line goes down column 2 of 5, so two columns on either side can show a stray write.
        Surface s = make(5, 40);
        // Round 0: all in the colour; round 1: one odd pixel; round 2: many.
        for (int y = 0; y < 40; ++y) s.px[static_cast<std::size_t>(y * 5 + 2)] = 6;
        if (round == 1) {
          // The offset is at most y1 - y0, so the odd pixel always lies under the line and the
          // draw has exactly one pixel to change.
          const auto odd = static_cast<int>(rng() % static_cast<unsigned>(y1 - y0 + 1));
          s.px[static_cast<std::size_t>((y0 + odd) * 5 + 2)] = 1;
        }
        if (round == 2) {
          // This fills the whole surface, neighbouring columns included, with about a third of the
          // pixels already in the line's colour.
          for (auto& p : s.px) p = rng() % 3 == 0 ? 6 : static_cast<std::uint8_t>(rng() % 16);
        }
        Surface ref = s;
        bool changed = false;
        for (int y = y0; y <= y1; ++y) {
          // The old pixel has to be looked at before the write, or the comparison would always
          // find 6.
          changed |= ref.at(2, y) != 6;
          ref.write(2, y, 6);
        }
        s.dirty = false;
        // The lower end is given first, so the line also has to put its ends in order.
        draw_line(s, 2, y1, 2, y0, 6);
        ASSERT_EQ(s.px, ref.px) << y0 << ".." << y1 << " round " << round;
        ASSERT_EQ(s.dirty, changed) << y0 << ".." << y1 << " round " << round;
      }
    }
  }
}

// The sight: arms of offsets 1..5 around (319, 239), centre untouched.
TEST(RasterLine, SightCross) {
  Surface s = make(640, 480);
  draw_line(s, 314, 239, 318, 239, 15);
  draw_line(s, 320, 239, 324, 239, 15);
  draw_line(s, 319, 234, 319, 238, 15);
  draw_line(s, 319, 244, 319, 240, 15);
  // Four arms of 5 pixels, none of them shared. The last arm is given from the outside inwards and
  // must still stop short of the centre.
  EXPECT_EQ(count_not(s, 0), 20);
  EXPECT_EQ(s.at(319, 239), 0);
  for (int d = 1; d <= 5; ++d) {
    EXPECT_EQ(s.at(319 - d, 239), 15);
    EXPECT_EQ(s.at(319 + d, 239), 15);
    EXPECT_EQ(s.at(319, 239 - d), 15);
    EXPECT_EQ(s.at(319, 239 + d), 15);
  }
}

// ---------------------------------------------------------- rectangle, bar

TEST(RasterRectangle, OutlineInEitherCornerOrder) {
  Surface ref = make(64, 48);
  draw_rectangle(ref, 5, 6, 20, 30, 2);
  // The box is 16 wide and 25 high. The top and bottom rows take the corners, so each side adds
  // only 23 more.
  EXPECT_EQ(count_not(ref, 0), 2 * 16 + 2 * 23);
  for (int y = 6; y <= 30; ++y)
    for (int x = 5; x <= 20; ++x) EXPECT_EQ(ref.at(x, y), (x == 5 || x == 20 || y == 6 || y == 30) ? 2 : 0);
  for (auto [l, t, r, b] : {std::array{20, 6, 5, 30}, {5, 30, 20, 6}, {20, 30, 5, 6}}) {
    Surface s = make(64, 48);
    draw_rectangle(s, l, t, r, b, 2);
    EXPECT_EQ(s.px, ref.px);
  }
  // Small and degenerate rectangles: {l, t, r, b, pixels of the outline}.
  for (auto [l, t, r, b, n] : {std::array{3, 9, 3, 9, 1},
                               {10, 9, 10, 20, 12},
                               {10, 9, 22, 9, 13},
                               {4, 4, 5, 5, 4},
                               {4, 4, 5, 6, 6},
                               {4, 4, 6, 6, 8},
                               {7, 1, 10, 2, 8}}) {
    SCOPED_TRACE(::testing::Message() << l << "," << t << " - " << r << "," << b);
    Surface s = make(64, 48);
    draw_rectangle(s, l, t, r, b, 2);
    // Where two sides fall together their pixels count once: columns 7..10 by rows 1..2 are all
    // outline and give 4 * 2 = 8, and a box one pixel wide is just a line.
    EXPECT_EQ(count_not(s, 0), n);
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) EXPECT_EQ(s.at(x, y), (x == l || x == r || y == t || y == b) ? 2 : 0);
  }
}

TEST(RasterBar, AllFourCornerOrdersAgree) {
  struct B {
    int l, t, r, b;
  };
  // One bar crosses the top left corner, where the pattern must keep its alignment to the screen
  // and not start afresh at the clipped edge.
  const std::vector<B> bars = {
      {5, 6, 20, 30}, {0, 0, 0, 0}, {-5, -7, 3, 2}, {60, 40, 70, 50}, {317, 466, 321, 477}};
  for (int p : {SOLID_FILL, LINE_FILL, LTSLASH_FILL, LTBKSLASH_FILL, XHATCH_FILL}) {
    for (const auto& bb : bars) {
      SCOPED_TRACE(::testing::Message() << "pattern " << p << " bar " << bb.l << "," << bb.t);
      Surface ref = make(640, 480, 2);
      // Background 2 differs from both bar colours, 9 and 0, so a clear pattern bit that was
      // skipped and not painted would be seen.
      fill_bar(ref, bb.l, bb.t, bb.r, bb.b, *fill_pattern(p), 9, 0);
      for (auto [x1, y1, x2, y2] :
           {std::array{bb.r, bb.t, bb.l, bb.b}, {bb.l, bb.b, bb.r, bb.t}, {bb.r, bb.b, bb.l, bb.t}}) {
        Surface s = make(640, 480, 2);
        fill_bar(s, x1, y1, x2, y2, *fill_pattern(p), 9, 0);
        EXPECT_EQ(s.px, ref.px);
      }
      // Inside the bar every pixel is the pattern's, outside nothing changed.
      for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
          // The corners are sorted here because the rule under test is that the bar covers the
          // same pixels whichever corners are named, edges included.
          const bool in = x >= std::min(bb.l, bb.r) && x <= std::max(bb.l, bb.r) &&
                          y >= std::min(bb.t, bb.b) && y <= std::max(bb.t, bb.b);
          const int want = !in ? 2 : (pattern_bit(*fill_pattern(p), x, y) ? 9 : 0);
          ASSERT_EQ(ref.at(x, y), want) << x << "," << y;
        }
      }
    }
  }
}

// The bottom edge marker on a 640 x 480 screen.
TEST(RasterBar, EdgeMarkerSpan) {
  Surface s = make(640, 480);
  // The rows are 477 up to 466, which makes 12, and the columns 317 to 321 make 5. Rows 478 and
  // 479 stay free below the marker.
  fill_bar(s, 317, 479 - 2, 321, 479 - 13, solid(), 9, 0);
  EXPECT_EQ(count_not(s, 0), 5 * 12);
  EXPECT_EQ(s.at(317, 466), 9);
  EXPECT_EQ(s.at(321, 477), 9);
  EXPECT_EQ(s.at(316, 470), 0);
  EXPECT_EQ(s.at(319, 478), 0);
}

// Bars drawn one after another with the same pattern object changed in
// between, and with other colours: each is its own pattern and colours,
// whatever the bars before it used.
TEST(RasterBar, EachBarTakesItsOwnPatternAndColours) {
  // One object is reused for all the cases on purpose: its address stays the same while its
  // contents change, so a fill remembered by address alone would come out wrong.
  Pattern mine{};
  const struct {
    std::uint8_t bits[8];
    int fg, bg;
  } kCases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 9, 0},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, 9, 0},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, 9, 4},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, 7, 4},
      {{0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, 7, 4},
      {{0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, 9, 0},
  };
  // From case to case little changes: first one bit in the last row, then the background, the
  // foreground, the whole pattern, and at last both colours. A comparison that left out any of
  // these would reuse the fill before it.
  for (const auto& k : kCases) {
    std::memcpy(mine.data(), k.bits, 8);
    // These columns are 2, 3, 5 and 2 modulo 8, and a bar of 12 pixels always runs over a pattern
    // boundary.
    for (const int left : {2, 3, 317, 626}) {
      SCOPED_TRACE(::testing::Message() << "colours " << k.fg << "/" << k.bg << " from column " << left);
      Surface s = make(640, 480, 5);
      fill_bar(s, left, 20, left + 11, 31, mine, k.fg, k.bg);
      for (int y = 20; y <= 31; ++y) {
        for (int x = left; x <= left + 11; ++x) {
          ASSERT_EQ(s.at(x, y), pattern_bit(mine, x, y) ? k.fg : k.bg) << x << "," << y;
        }
      }
    }
  }
}

// --------------------------------------------------------------- patterns

// A held fill draws what fill_bar draws with its pattern and colours, bar
// after bar at every first column mod 8 (each made once and kept), clipped
// at every edge, and changes the dirty flag the same way; a set of style
// fills hands out the fill of the style asked for, whichever slots it
// holds.
TEST(RasterBar, HeldFillMatchesItsPattern) {
  std::mt19937 rng(11);
  // The 12 is the background of the style fills, and must be the same as the background given to
  // fill_bar below when f is 2.
  StyleFills styles(12);
  const int numbers[] = {EMPTY_FILL, SOLID_FILL, LINE_FILL, LTSLASH_FILL, LTBKSLASH_FILL, XHATCH_FILL};
  for (const int p : numbers) {
    const Pattern& pattern = *fill_pattern(p);
    Surface a = make(61, 43, 3), b = make(61, 43, 3);
    // The second fill is given colour 4 + 16, while the plain call below uses 4: a held fill has
    // to keep only the low four bits of its colour.
    PatternFill fills[] = {{pattern, 9, 0}, {pattern, 4 + 16, 12}};
    for (int k = 0; k < 300; ++k) {
      // Gives -15 to n + 14, so the corners fall up to 15 pixels outside on either side.
      const auto at = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n + 30)) - 15; };
      // x2 lies from 4 left of x1 to 19 right of it, so some bars come with their corners reversed
      // and the widths go both below and above one pattern period.
      const int x1 = at(61), y1 = at(43), x2 = x1 + static_cast<int>(rng() % 24) - 4, y2 = at(43);
      const int f = static_cast<int>(rng() % 3);
      // Changing the style at random between calls makes the set switch fills again and again,
      // including back to ones it has handed out before.
      const int q = f == 2 ? numbers[rng() % 6] : p;  // a style: pattern q, colour 5
      // Both flags are put down before each bar, but the pixels stay. Later bars thus fall on
      // earlier ones, and some change nothing, which tests the flag in both states.
      a.dirty = b.dirty = false;
      fill_bar(a, x1, y1, x2, y2, *fill_pattern(q), f == 0 ? 9 : f == 1 ? 4 : 5, f == 0 ? 0 : 12);
      // f is 0 or 1 when fills is indexed; the value 2 has already gone to the style set.
      fill_bar(b, x1, y1, x2, y2, f == 2 ? styles.get(q, 5, *fill_pattern(q)) : fills[f]);
      ASSERT_EQ(a.px, b.px) << "pattern " << q << ", bar " << k;
      ASSERT_EQ(a.dirty, b.dirty) << "pattern " << q << ", bar " << k;
    }
  }
}

TEST(RasterPattern, AlignedToTheScreen) {
  for (int p : {EMPTY_FILL, SOLID_FILL, LINE_FILL, LTSLASH_FILL, LTBKSLASH_FILL, XHATCH_FILL}) {
    SCOPED_TRACE(p);
    Surface s = make(64, 48, 3);
    fill_bar(s, 0, 0, 63, 47, *fill_pattern(p), 12, 0);
    // The bounds leave room for the pixel 8 further on, which is read in the same step.
    for (int y = 0; y + 8 < 48; ++y) {
      for (int x = 0; x + 8 < 64; ++x) {
        ASSERT_EQ(s.at(x, y), s.at(x + 8, y + 8));
        ASSERT_EQ(s.at(x, y), s.at(x + 8, y));
        ASSERT_EQ(s.at(x, y), pattern_bit(*fill_pattern(p), x, y) ? 12 : 0);
      }
    }
    // A bar drawn in two halves, split either way at odd places, is the one bar.
    Surface one = make(64, 48, 3);
    fill_bar(one, 3, 5, 50, 41, *fill_pattern(p), 12, 0);
    // Splits at 3 and 49 leave a half that is one column wide: column 3 alone, or column 50 alone.
    for (int split : {3, 4, 13, 27, 49}) {
      Surface two = make(64, 48, 3);
      fill_bar(two, 3, 5, split, 41, *fill_pattern(p), 12, 0);
      // The second half names its corners in reverse, so its pattern would shift if it were
      // counted from the first corner given.
      fill_bar(two, 50, 41, split + 1, 5, *fill_pattern(p), 12, 0);
      EXPECT_EQ(two.px, one.px) << "split at column " << split;
    }
    for (int split : {5, 6, 17, 40}) {
      Surface two = make(64, 48, 3);
      fill_bar(two, 3, 5, 50, split, *fill_pattern(p), 12, 0);
      fill_bar(two, 3, split + 1, 50, 41, *fill_pattern(p), 12, 0);
      EXPECT_EQ(two.px, one.px) << "split at row " << split;
    }
  }
}

TEST(RasterPattern, NumbersAndCharacter) {
  // Numbers without a pattern give null, also between and beyond the ones in use, so a caller has
  // to test the pointer before following it.
  for (int p : {-1, 4, 5, 7, 9, 10, 11, 12, 255}) EXPECT_EQ(fill_pattern(p), nullptr) << p;
  const auto bit = [](const Pattern& pat, int c, int r) { return pattern_bit(pat, c, r); };
  for (auto row : *fill_pattern(EMPTY_FILL)) EXPECT_EQ(row, 0);
  for (auto row : *fill_pattern(SOLID_FILL)) EXPECT_EQ(row, 0xFF);
  int full = 0, empty = 0;
  for (auto row : *fill_pattern(LINE_FILL)) {
    // Each row is all set or all clear, so the lines are level and have no gaps.
    EXPECT_TRUE(row == 0 || row == 0xFF);
    full += row == 0xFF;
    empty += row == 0;
  }
  EXPECT_GT(full, 0);
  EXPECT_GT(empty, full);  // thin lines on a background
  const Pattern& sl = *fill_pattern(LTSLASH_FILL);
  const Pattern& bs = *fill_pattern(LTBKSLASH_FILL);
  const Pattern& xh = *fill_pattern(XHATCH_FILL);
  for (int r = 0; r < 8; ++r) {
    EXPECT_NE(sl[static_cast<std::size_t>(r)], 0);
    EXPECT_NE(bs[static_cast<std::size_t>(r)], 0);
    EXPECT_NE(xh[static_cast<std::size_t>(r)], 0);
    for (int c = 0; c < 8; ++c) {
      // '/': going down a row the stroke moves left; '\': it moves right.
      if (bit(sl, c, r)) {
        // Column -1 and row 8 wrap inside pattern_bit to column 7 and row 0. The check therefore
        // also proves that strokes join up from one 8 x 8 tile to the next.
        EXPECT_TRUE(bit(sl, c - 1, r + 1));
      }
      if (bit(bs, c, r)) {
        EXPECT_TRUE(bit(bs, c + 1, r + 1));
      }
      // The cross-hatch holds strokes both ways: it is its own mirror image.
      EXPECT_EQ(bit(xh, c, r), bit(xh, 7 - c, r));
      if (bit(xh, c, r)) {
        EXPECT_TRUE(bit(xh, c - 1, r + 1) || bit(xh, c + 1, r + 1));
      }
    }
  }
  // Keeps the two slanted patterns from being one and the same table under two numbers.
  EXPECT_NE(sl, bs);
}

// --------------------------------------------------------------- ellipses

// fill_ellipse and draw_ellipse against the definition, pixel by pixel.
TEST(RasterEllipse, MatchesTheDefinition) {
  struct E {
    int x, y, a, b;
  };
  // The large entries are placed so that only a sliver is on the surface: centre -30000 with
  // radius 30060 reaches column 60, and centre -29990 with radius 30010 reaches row 20. Such edges
  // show any loss of precision. Two entries have a negative radius, which counts as its absolute
  // value.
  const std::vector<E> cases = {
      {20, 20, 0, 0},
      {20, 20, 1, 0},
      {20, 20, 0, 1},
      {20, 20, 1, 1},
      {30, 20, 2, 1},
      {30, 20, 3, 3},
      {30, 20, 5, 3},
      {30, 20, 3, 12},
      {30, 20, 16, 13},
      {31, 23, 22, 7},
      // Rows of up to 16 pixels at each phase of the pattern, and against
      // the right edge.
      {11, 30, 2, 3},
      {12, 30, 7, 3},
      {13, 30, 4, 5},
      {14, 30, 3, 2},
      {15, 30, 5, 6},
      {16, 30, 6, 1},
      {17, 30, 1, 4},
      {18, 30, 7, 7},
      {48, 30, 7, 3},
      {56, 30, 7, 3},
      {60, 30, 3, 2},
      {62, 40, 1, 1},
      {0, 0, 9, 9},
      {63, 47, 20, 4},
      {30, 20, -6, 4},
      {30, 20, 6, -4},
      {-20, 20, 40, 30},
      {32, 24, 100, 90},
      {-30000, 24, 30060, 200},
      {32, -29990, 5, 30010},
      {32767, 32767, 32767, 32767},
      {-32768, -32768, 32767, 32767},
  };
  // A slanted pattern is used because it is not its own mirror image; a row filled from the wrong
  // side or at the wrong phase would differ.
  const Pattern& hatch = *fill_pattern(LTBKSLASH_FILL);
  for (const auto& e : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << e.x << "," << e.y << ") r " << e.a << "," << e.b);
    // Background 2, pattern colours 6 and 0 and outline 4 are all different, so each pixel tells
    // which part of the drawing made it.
    Surface f = make(64, 48, 2);
    fill_ellipse(f, e.x, e.y, e.a, e.b, hatch, 6, 0, 4);
    Surface o = make(64, 48, 2);
    draw_ellipse(o, e.x, e.y, 0, 360, e.a, e.b, 4);
    const i64 a = std::abs(e.a), b = std::abs(e.b);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        // Widened before subtracting, since the products in in_ellipse are formed from these
        // offsets.
        const i64 dx = i64{x} - e.x, dy = i64{y} - e.y;
        const bool in = in_ellipse(dx, dy, a, b);
        const bool edge = on_outline(dx, dy, a, b);
        // The outline wins over the pattern: an edge pixel is 4 even where the pattern has a clear
        // bit.
        const int want = !in ? 2 : edge ? 4 : (pattern_bit(hatch, x, y) ? 6 : 0);
        ASSERT_EQ(f.at(x, y), want) << x << "," << y;
        ASSERT_EQ(o.at(x, y), edge ? 4 : 2) << x << "," << y;
      }
    }
  }
}

TEST(RasterEllipse, SymmetricAndOutlineOfTheFill) {
  for (int a = 0; a <= 18; ++a) {
    for (int b = 0; b <= 18; ++b) {
      SCOPED_TRACE(::testing::Message() << "r " << a << "," << b);
      // The centre of a 41 x 41 surface. The largest radius, 18, still leaves a margin of 2, so
      // clipping plays no part in this test.
      constexpr int C = 20;
      Surface f = make(41, 41);
      // A solid fill, because a pattern aligned to the screen would not be symmetric about the
      // centre.
      fill_ellipse(f, C, C, a, b, solid(), 12, 0, 4);
      Surface o = make(41, 41);
      draw_ellipse(o, C, C, 0, 360, a, b, 4);
      // Rows and columns of the shape: -b..b and -a..a.
      for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 41; ++x) {
          const int v = f.at(x, y);
          ASSERT_EQ(v, f.at(2 * C - x, y));
          ASSERT_EQ(v, f.at(x, 2 * C - y));
          // Outline pixels in the outline colour, exactly draw_ellipse's pixels.
          ASSERT_EQ(v == 4, o.at(x, y) == 4);
          if (v != 0) {
            ASSERT_LE(std::abs(x - C), a);
            ASSERT_LE(std::abs(y - C), b);
          }
        }
      }
      // The four tips lie exactly one radius from the centre and belong to the outline. With
      // radius 0 two of them, or all four, are the centre pixel.
      EXPECT_EQ(f.at(C - a, C), 4);
      EXPECT_EQ(f.at(C + a, C), 4);
      EXPECT_EQ(f.at(C, C - b), 4);
      EXPECT_EQ(f.at(C, C + b), 4);
      // Interior pixels are those whose four neighbours are all in the shape.
      for (int y = 1; y < 40; ++y) {
        for (int x = 1; x < 40; ++x) {
          // Outside the shape there is nothing to classify. The loops leave out the border rows
          // and columns so that the neighbours read next exist.
          if (f.at(x, y) == 0) continue;
          const bool closed = f.at(x - 1, y) && f.at(x + 1, y) && f.at(x, y - 1) && f.at(x, y + 1);
          ASSERT_EQ(f.at(x, y), closed ? 12 : 4) << x << "," << y;
        }
      }
      // Negative radii draw as their absolute value.
      Surface n = make(41, 41);
      // Both radii are negated together; for radius 0 this repeats the same call.
      fill_ellipse(n, C, C, -a, -b, solid(), 12, 0, 4);
      EXPECT_EQ(n.px, f.px);
    }
  }
}

TEST(RasterEllipse, DegenerateRadii) {
  Surface s = make(32, 32);
  fill_ellipse(s, 10, 10, 0, 0, solid(), 12, 0, 4);
  // With no radius the centre itself has neighbours outside the shape, so it is drawn in the
  // outline colour 4 and not in the fill colour 12.
  EXPECT_EQ(count_not(s, 0), 1);
  EXPECT_EQ(s.at(10, 10), 4);
  Surface d = make(32, 32);
  draw_ellipse(d, 10, 10, 0, 360, 0, 0, 4);
  EXPECT_EQ(d.px, s.px);
  Surface row = make(32, 32);
  fill_ellipse(row, 10, 10, 5, 0, solid(), 12, 0, 4);
  // Radius 5 gives 2 * 5 + 1 = 11 pixels. In a shape one pixel high each pixel has an outside
  // neighbour above and below, so nothing is left for the fill.
  EXPECT_EQ(count_not(row, 0), 11);
  for (int x = 5; x <= 15; ++x) EXPECT_EQ(row.at(x, 10), 4);
  Surface col = make(32, 32);
  fill_ellipse(col, 10, 10, 0, 6, solid(), 12, 0, 4);
  EXPECT_EQ(count_not(col, 0), 13);
  for (int y = 4; y <= 16; ++y) EXPECT_EQ(col.at(10, y), 4);
}

// The shape of (a, b) lies inside that of (A, B) whenever a <= A and b <= B.
TEST(RasterEllipse, ContainedInLargerRadii) {
  constexpr int N = 14, C = 20;
  // All shapes are drawn once and kept by radii, since the comparison below uses each one many
  // times.
  std::vector<std::vector<PixelSet>> shapes(N + 1, std::vector<PixelSet>(N + 1));
  for (int a = 0; a <= N; ++a) {
    for (int b = 0; b <= N; ++b) {
      Surface s = make(41, 41);
      fill_ellipse(s, C, C, a, b, solid(), 12, 0, 4);
      shapes[a][b] = pixels_not(s, 0);
    }
  }
  // Goes through each pair with a <= A and b <= B, equal radii included. Both ranges must be
  // sorted alike for std::includes, and the sets are.
  for (int a = 0; a <= N; ++a)
    for (int b = 0; b <= N; ++b)
      for (int A = a; A <= N; ++A)
        for (int B = b; B <= N; ++B)
          ASSERT_TRUE(std::includes(shapes[A][B].begin(), shapes[A][B].end(), shapes[a][b].begin(),
                                    shapes[a][b].end()))
              << a << "," << b << " in " << A << "," << B;
  // Over a wider range, each step of one radius only adds pixels.
  for (int a = 0; a <= 60; ++a) {
    // b takes every value from 0 to 10 and then goes in steps of 7 up to 59, which limits the work
    // while the small radii, where rounding matters most, are all tried.
    for (int b = 0; b <= 60; b += (b < 10 ? 1 : 7)) {
      // The largest radius is 61 around 64, so the shapes cover at most 3 to 125 and are never
      // clipped.
      Surface s = make(130, 130), t = make(130, 130), u = make(130, 130);
      // Fill and outline share colour 12, so a pixel that is not 0 simply means that it is in the
      // shape.
      fill_ellipse(s, 64, 64, a, b, solid(), 12, 0, 12);
      fill_ellipse(t, 64, 64, a + 1, b, solid(), 12, 0, 12);
      fill_ellipse(u, 64, 64, a, b + 1, solid(), 12, 0, 12);
      for (std::size_t i = 0; i < s.px.size(); ++i) {
        if (s.px[i] == 0) continue;
        ASSERT_NE(t.px[i], 0) << a << "," << b;
        ASSERT_NE(u.px[i], 0) << a << "," << b;
      }
    }
  }
}

// The game erases a drawn object by filling a larger ellipse in black: the
// saucers, the attacker and the meteor, at the sizes they take.
TEST(RasterEllipse, GameEraseLeavesNoTrace) {
  const Pattern& bk = *fill_pattern(LTBKSLASH_FILL);
  // Sizes start at 0, where the discs and lines shrink to a few pixels and leftovers are most
  // likely to be missed.
  for (int size = 0; size <= 40; ++size) {
    SCOPED_TRACE(size);
    Surface s = make(200, 200);
    // Attacker: disc, inner ring and wings; erased with disc (size + 2) and the wing line.
    fill_ellipse(s, 100, 100, size + 2, size + 2, solid(), 12, 0, 4);
    // The ring's radii, size + 1 and size, are both below the disc's size + 2, so by the
    // containment rule the black disc covers it.
    draw_ellipse(s, 100, 100, 0, 360, size + 1, size, 4);
    draw_line(s, 100 - 4 * size, 100, 100 + 4 * size, 100, 4);
    fill_ellipse(s, 100, 100, size + 2, size + 2, solid(), 0, 0, 0);
    // The wings reach 4 * size to each side, beyond the disc, and need an erase of their own. The
    // same end points give the same pixels, also when clipped: at size 40 the line runs from -60
    // to 260 on a surface 200 wide.
    draw_line(s, 100 - 4 * size, 100, 100 + 4 * size, 100, 0);
    EXPECT_EQ(count_not(s, 0), 0);
    // Saucers: (size, size + wobble) and (size + wobble, size), erased with size + 3.
    for (int wobble : {-2, -1, 0, 1, 2}) {
      // For the smallest sizes size + wobble is negative, down to -2, and draws as its absolute
      // value. That is still below the eraser's radius of size + 3.
      fill_ellipse(s, 100, 100, size, size + wobble, solid(), 13, 0, 5);
      fill_ellipse(s, 100, 100, size + wobble, size, solid(), 13, 0, 5);
      fill_ellipse(s, 100, 100, size + 3, size + 3, solid(), 0, 0, 0);
      EXPECT_EQ(count_not(s, 0), 0) << wobble;
    }
    // Meteor: hatched, erased with the same radii.
    fill_ellipse(s, 100, 100, size + 1, size, bk, 6, 0, 0);
    // Equal radii are enough here because the outline and the fill of one shape together cover the
    // same pixels whatever the pattern and colours. The solid pattern writes black over all of
    // them.
    fill_ellipse(s, 100, 100, size + 1, size, solid(), 0, 0, 0);
    EXPECT_EQ(count_not(s, 0), 0);
  }
}

TEST(RasterEllipse, HugeFillCoversTheWholeSurface) {
  Surface s = make(640, 480);
  // The farthest corner, (639, 479), is only about 800 pixels from the centre, so the whole
  // surface is interior and the outline colour 7 must not appear.
  fill_ellipse(s, 0, 0, 30000, 30000, solid(), 5, 0, 7);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(s.at(x, y), 5) << x << "," << y;
  Surface c = make(640, 480);
  fill_ellipse(c, 320, 240, 30000, 30000, solid(), 5, 0, 7);
  EXPECT_EQ(c.px, s.px);
  // Its outline lies far off the surface.
  Surface o = make(640, 480);
  draw_ellipse(o, 0, 0, 0, 360, 30000, 30000, 7);
  EXPECT_EQ(count_not(o, 0), 0);
  // The outline passes round the surface without touching it, so the call must not report a
  // change.
  EXPECT_FALSE(o.dirty);
}

TEST(RasterEllipse, Arcs) {
  constexpr int C = 30;
  Surface full = make(61, 61);
  draw_ellipse(full, C, C, 0, 360, 25, 17, 7);
  // Each range spans 360 degrees or more, from different starting angles, and must give the closed
  // outline with no gap where it starts.
  for (auto [st, en] : {std::pair{-90, 270}, {0, 720}, {90, 450}}) {
    Surface s = make(61, 61);
    draw_ellipse(s, C, C, st, en, 25, 17, 7);
    EXPECT_EQ(s.px, full.px) << st << ".." << en;
  }
  // Four quarters make the whole outline; each keeps to its quadrant (y up).
  Surface quarters = make(61, 61);
  // The signs of x and y in the quadrants, counted from 3 o'clock upwards. Screen rows grow
  // downwards, so the upper half has sign -1 for y.
  const int sx[] = {1, -1, -1, 1}, sy[] = {-1, -1, 1, 1};
  for (int q = 0; q < 4; ++q) {
    Surface s = make(61, 61);
    draw_ellipse(s, C, C, 90 * q, 90 * (q + 1), 25, 17, 7);
    draw_ellipse(quarters, C, C, 90 * q, 90 * (q + 1), 25, 17, 7);
    EXPECT_GT(count_not(s, 0), 0);
    for (auto [x, y] : pixels_not(s, 0)) {
      // Zero is allowed: a pixel on the centre column or row may belong to the quarters on both
      // sides of it.
      EXPECT_GE((x - C) * sx[q], 0) << q;
      EXPECT_GE((y - C) * sy[q], 0) << q;
      EXPECT_EQ(full.at(x, y), 7);
    }
  }
  // The ends of neighbouring quarters must meet. A pixel missed at 90, 180, 270 or 0 degrees would
  // leave a hole in the joined outline.
  EXPECT_EQ(quarters.px, full.px);
  // A range that wraps through 3 o'clock: 270..90 is the right half.
  Surface right = make(61, 61);
  // The start is greater than the end, so the arc goes on from 270 through 360 to 90. Column C
  // itself is part of it, since both end points lie there.
  draw_ellipse(right, C, C, 270, 90, 25, 17, 7);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 61; ++x) EXPECT_EQ(right.at(x, y), x >= C ? full.at(x, y) : 0);
}

// ------------------------------------------------------------------- font

TEST(RasterFont, PrintableGlyphsDistinctOthersBlank) {
  const std::array<std::uint8_t, 8> blank{};
  EXPECT_EQ(glyph(' '), blank);
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int ch = 33; ch <= 126; ++ch) {
    EXPECT_NE(glyph(static_cast<unsigned char>(ch)), blank) << static_cast<char>(ch);
    // insert reports false for a bitmap already in the set, so two characters that look the same
    // make the test fail at the second one.
    EXPECT_TRUE(seen.insert(glyph(static_cast<unsigned char>(ch))).second) << static_cast<char>(ch);
  }
  for (int ch : {0, 1, 10, 31, 127, 128, 200, 255})
    EXPECT_EQ(glyph(static_cast<unsigned char>(ch)), blank) << ch;
}

// ------------------------------------------------------------------- text

// The expected placement: left edge and top edge of the 8 x 8 cells.
std::pair<int, int> text_origin(int x, int y, int len, int hj, int vj) {
  // Each character is 8 wide, so half the text is 4 * len. With right justification the last
  // column is x - 1 and the anchor lies just past the text.
  const int left = hj == kCenterText ? x - 4 * len : hj == kRightText ? x - 8 * len : x;
  // Bottom justification puts the rows at y - 8 to y - 1, so the anchor row is the one just below
  // the text.
  const int top = vj == kCenterText ? y - 4 : vj == kTopText ? y : y - 8;
  return {left, top};
}

TEST(RasterText, JustificationAndGlyphBits) {
  const std::string letters = "Shoot Down the Enemy! (Red Ships)";
  constexpr int W = 200, H = 100;
  // Anchors in the middle, and near the edges, where the text is clipped.
  const std::vector<std::pair<int, int>> anchors = {{100, 50}, {99, 51}, {7, 95}, {190, 3}};
  for (std::size_t len = 1; len <= 12; ++len) {
    // Prefixes of 1 to 12 characters give odd and even lengths and include the space, whose cell
    // must leave the surface untouched.
    const std::string text = letters.substr(0, len);
    for (auto [x, y] : anchors) {
      for (int hj : {kLeftText, kCenterText, kRightText}) {
        for (int vj : std::array<int, 3>{kBottomText, kCenterText, kTopText}) {
          SCOPED_TRACE(::testing::Message()
                       << '"' << text << "\" at " << x << "," << y << " just " << hj << "," << vj);
          Surface s = make(W, H, 3);
          draw_text(s, x, y, text.c_str(), 14, hj, vj);
          const auto [left, top] = text_origin(x, y, static_cast<int>(len), hj, vj);
          // Set bits in the colour, every other pixel left as it was.
          for (int py = 0; py < H; ++py) {
            for (int px = 0; px < W; ++px) {
              // Splits the column into character number and bit within the glyph: 19 pixels from
              // the left edge is character 2, bit 3. Left of the text i is negative, so the test
              // below checks px first and does not index the text until the range is known.
              const int i = (px - left) >> 3, c = (px - left) & 7, r = py - top;
              bool set = false;
              if (px >= left && i < static_cast<int>(len) && r >= 0 && r < 8) {
                set = (glyph(static_cast<unsigned char>(
                           text[static_cast<std::size_t>(i)]))[static_cast<std::size_t>(r)] &
                       (0x80 >> c)) != 0;
              }
              ASSERT_EQ(s.at(px, py), set ? 14 : 3) << px << "," << py;
            }
          }
          // The bounding box lies within the text's box of 8 * len x 8.
          const PixelSet px = pixels_not(s, 3);
          // Only a text box that is wholly on the surface is sure to show a pixel; when clipped,
          // the part that remains may hold nothing but blank columns or rows.
          if (left >= 0 && top >= 0 && left + 8 * static_cast<int>(len) <= W && top + 8 <= H) {
            ASSERT_FALSE(px.empty());
          }
          for (auto [qx, qy] : px) {
            EXPECT_GE(qx, left);
            EXPECT_LT(qx, left + 8 * static_cast<int>(len));
            EXPECT_GE(qy, top);
            EXPECT_LT(qy, top + 8);
          }
        }
      }
    }
  }
}

TEST(RasterText, CentredOnTheAnchor) {
  // Centred text: left edge x - 4 * len, top edge y - 4, so the box is centred
  // on the anchor; for "KALVEX" at (319, 239) columns 295..342, rows 235..242.
  Surface s = make(640, 480);
  draw_text(s, 319, 239, "KALVEX", 15, kCenterText, kCenterText);
  // The limits start reversed, so the first pixel sets all four. If nothing were drawn, maxx would
  // stay -1 and the checks on the slack would fail.
  int minx = 640, maxx = -1, miny = 480, maxy = -1;
  for (auto [x, y] : pixels_not(s, 0)) {
    minx = std::min(minx, x);
    maxx = std::max(maxx, x);
    miny = std::min(miny, y);
    maxy = std::max(maxy, y);
  }
  EXPECT_GE(minx, 295);
  EXPECT_LE(maxx, 342);
  EXPECT_GE(miny, 235);
  EXPECT_LE(maxy, 242);
  // The glyphs' margins are balanced: left and right slack differ by at most one.
  EXPECT_LE(std::abs((minx - 295) - (342 - maxx)), 1);
  Surface e = make(64, 48);
  // An empty string and a null pointer both have to be accepted and draw nothing.
  draw_text(e, 30, 20, "", 15, kCenterText, kCenterText);
  draw_text(e, 30, 20, nullptr, 15, kCenterText, kCenterText);
  EXPECT_EQ(count_not(e, 0), 0);
}

// ------------------------------------------------------------------ cells

TEST(RasterCell, GlyphDoubledOnBackground) {
  // The space and character 200 have blank glyphs, so their cells must be painted entirely in the
  // background colour. Unlike draw_text, a cell covers what was there before.
  for (unsigned char ch : {static_cast<unsigned char>('A'), static_cast<unsigned char>('g'),
                           static_cast<unsigned char>(' '), static_cast<unsigned char>(200)}) {
    // Cell (79, 29) is the last one on the screen: it starts at (632, 464) and ends exactly at the
    // bottom right corner.
    for (auto [col, row] : {std::pair{0, 0}, {3, 2}, {79, 29}}) {
      SCOPED_TRACE(::testing::Message() << "char " << int{ch} << " cell " << col << "," << row);
      Surface s = make(640, 480, 5);
      draw_cell(s, col, row, ch, 15, 1);
      const auto& g = glyph(ch);
      for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
          // Columns and rows relative to the cell. The glyph has 8 rows for 16 pixel rows, so the
          // row index is halved: rows 6 and 7 both show glyph row 3.
          const int c = x - 8 * col, r = y - 16 * row;
          int want = 5;
          if (c >= 0 && c < 8 && r >= 0 && r < 16)
            want = (g[static_cast<std::size_t>(r / 2)] & (0x80 >> c)) ? 15 : 1;
          ASSERT_EQ(s.at(x, y), want) << x << "," << y;
        }
      }
      // Compares each even row with the one below it directly, without going through the glyph.
      for (int r = 0; r < 16; r += 2)
        for (int c = 0; c < 8; ++c)
          EXPECT_EQ(s.at(8 * col + c, 16 * row + r), s.at(8 * col + c, 16 * row + r + 1));
    }
  }
}

// ------------------------------------------------------------------ dirty

TEST(RasterDirty, RedrawingTheSamePictureChangesNothing) {
  // Shapes that do not overlap, each partly off the surface or not.
  const auto picture = [](Surface& s) {
    fill_ellipse(s, 20, 20, 9, 7, *fill_pattern(LTBKSLASH_FILL), 6, 0, 0);
    fill_ellipse(s, 50, 20, 5, 5, solid(), 12, 0, 4);
    draw_ellipse(s, 80, 20, 20, 200, 8, 6, 3);
    draw_ellipse(s, 0, 0, 0, 360, 6, 6, 3);
    draw_line(s, 0, 40, 100, 60, 9);
    draw_rectangle(s, 110, 5, 150, 30, 1);
    fill_bar(s, 110, 40, 170, 60, *fill_pattern(XHATCH_FILL), 9, 0);
    draw_text(s, 60, 80, "KALVEX", 15, kCenterText, kCenterText);
    draw_cell(s, 1, 5, 'S', 7, 0);
    draw_pixel(s, 150, 90, 14);
  };
  Surface s = make(160, 100);
  picture(s);
  EXPECT_TRUE(s.dirty);
  const auto first = s.px;
  // The first drawing raised the flag, so it has to be lowered before the second one can be
  // judged.
  s.dirty = false;
  // This works only because the shapes are apart. If two overlapped, the redraw would change the
  // shared pixels to one colour and back again, and the flag would go up although the final
  // picture was the same.
  picture(s);
  EXPECT_FALSE(s.dirty);
  EXPECT_EQ(s.px, first);
}

}  // namespace
}  // namespace kalvex::plat
