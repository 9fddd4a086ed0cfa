#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "support/game_fixture.h"

namespace kalvex {
namespace {

using testing::GameTest;

class PutPixel : public GameTest {};

// A floating-point position lands where its truncation toward zero does:
// values just inside either edge are drawn, values from -1 down and from the
// size up are not, and a NaN is drawn as 0. Nothing else on the screen
// changes.
TEST_F(PutPixel, FloatPositionsTruncateAndClip) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double w = screen().width, h = screen().height;
  struct Case {
    double x, y;
    std::optional<std::pair<int, int>> at;  // the pixel drawn, if any
  };
  const Case cases[] = {
      {10.9, 20.2, std::pair{10, 20}},
      {-0.999, -0.5, std::pair{0, 0}},
      {-0.0, 5.0, std::pair{0, 5}},
      {w - 0.001, h - 0.25, std::pair{639, 479}},
      {-1.0, 5.0, std::nullopt},
      {5.0, -1.0, std::nullopt},
      {w, 5.0, std::nullopt},
      {5.0, h, std::nullopt},
      {-32769.0, 5.0, std::nullopt},
      {65536.0 + 5.0, 5.0, std::nullopt},  // not wrapped into 16 bits
      {5.0, 4294967296.0 + 5.0, std::nullopt},
      {1e300, -1e300, std::nullopt},
      {inf, 5.0, std::nullopt},
      {-inf, 5.0, std::nullopt},
      {nan, 7.0, std::pair{0, 7}},
      {7.0, nan, std::pair{7, 0}},
  };
  for (const Case& c : cases) {
    cls(0);
    putpixel(c.x, c.y, 15 + 16);  // the colour is taken mod 16
    if (c.at) {
      EXPECT_EQ(px(c.at->first, c.at->second), 15) << c.x << ", " << c.y;
      EXPECT_EQ(lit(), 1) << c.x << ", " << c.y;
    } else {
      EXPECT_EQ(lit(), 0) << c.x << ", " << c.y;
    }
  }
}

class Line : public GameTest {};

// line() draws what the raster's line draws, and sets the dirty flag the
// same way, for the vertical lines of a few rows it writes itself: at every
// length near its limit, in either order, at the screen's edges and partly
// off them, and over pixels already in the colour.
TEST_F(Line, ShortColumnsAsTheRasterDrawsThem) {
  plat::Surface expected = screen();
  const int h = getmaxy(), w = getmaxx();
  int k = 0;
  for (const int x : {0, 5, w, -1, w + 1}) {
    for (const int y : {0, 3, h - 7, h - 3, -2}) {
      for (const int len : {1, 2, 6, 7, 8, 9}) {
        for (const bool down : {true, false}) {
          const int color = 1 + k++ % 15;
          setcolor(color);
          screen().dirty = expected.dirty = false;
          const int y1 = down ? y : y + len, y2 = down ? y + len : y;
          line(x, y1, x, y2);
          plat::draw_line(expected, x, y1, x, y2, color);
          ASSERT_EQ(screen().px, expected.px) << x << ", " << y1 << " to " << y2;
          ASSERT_EQ(screen().dirty, expected.dirty) << x << ", " << y1 << " to " << y2;
          screen().dirty = false;
          line(x, y1, x, y2);  // again: nothing changes
          ASSERT_FALSE(screen().dirty) << x << ", " << y1 << " to " << y2;
        }
      }
    }
  }
}

class Bar : public GameTest {};

// bar() in the current fill style, as the pattern and colour it names give
// it, while the style changes between bars: back and forth between two
// styles, to a third, by a snapshot put back, and to a pattern number that
// is refused (the style stays).
TEST_F(Bar, EachBarTakesTheCurrentStyle) {
  struct Step {
    int pattern, color;  // the style asked for; pattern -1: put back the snapshot
  };
  const Step steps[] = {{SOLID_FILL, 0}, {XHATCH_FILL, 9}, {SOLID_FILL, 0}, {XHATCH_FILL, 9}, {LINE_FILL, 4},
                        {XHATCH_FILL, 9}, {-1, 0},        {SOLID_FILL, 0}, {99, 5},          {XHATCH_FILL, 25}};
  setfillstyle(LTSLASH_FILL, 12);
  const DrawState snapshot = draw_state();
  plat::Surface expected = screen();
  int pattern = LTSLASH_FILL, color = 12;
  int x = 3;
  for (const Step& step : steps) {
    if (step.pattern < 0) {
      set_draw_state(snapshot);
      pattern = snapshot.fill_pattern;
      color = snapshot.fill_color;
    } else {
      setfillstyle(step.pattern, step.color);
      if (plat::fill_pattern(step.pattern) != nullptr) {
        pattern = step.pattern;
        color = step.color & 15;
      }
    }
    for (const int y : {20, 21}) {
      bar(x, y, x + 11, y + 30);
      plat::fill_bar(expected, x, y, x + 11, y + 30, *plat::fill_pattern(pattern), color, BLACK);
      x += 5;
    }
    ASSERT_EQ(screen().px, expected.px) << "style " << pattern << ", " << color;
  }
}

}  // namespace
}  // namespace kalvex
