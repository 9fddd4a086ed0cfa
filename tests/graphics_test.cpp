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

}  // namespace
}  // namespace kalvex
