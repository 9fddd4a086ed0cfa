#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "support/game_fixture.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex {
namespace {

using testing::GameTest;

// The swirl's course from program start, with its 32-bit stores.
TEST(Swirl, TurningPointsAndCycle) {
  ballh = 0.0f;
  ballhv = 1;
  std::vector<std::pair<int, float>> extremes;
  for (int call = 1; call <= 101; ++call) {
    ball();
    // 100 steps of 0.02 stored in 32 bits stay below 2, so call 101 still rises.
    if (call == 100) {
      EXPECT_EQ(ballh, 1.9999987f);
    }
    if (call == 101) {
      EXPECT_EQ(ballh, 2.0199988f);
    }
  }
  // Replay and collect the calls after which ballh is an extreme.
  ballh = 0.0f;
  ballhv = 1;
  float prev2 = 0.0f, prev1 = 0.0f;
  for (int call = 1; call <= 1200; ++call) {
    ball();
    if (call >= 3 && ((prev1 > prev2 && prev1 > ballh) || (prev1 < prev2 && prev1 < ballh))) {
      extremes.emplace_back(call - 1, prev1);
    }
    prev2 = prev1;
    prev1 = ballh;
  }
  const std::vector<std::pair<int, float>> expected = {{101, 2.0199988f}, {303, -2.0199986f},
                                                       {505, 2.0199988f}, {707, -2.0199986f},
                                                       {909, 2.0199988f}, {1111, -2.0199986f}};
  EXPECT_EQ(extremes, expected);
}

TEST(Swirl, ExactlyTwoDoesNotTurn) {
  struct Case {
    float h;
    std::int16_t v;
    float after;
    std::int16_t v_after;
  };
  const Case cases[] = {
      {2.0f, 1, 2.02f, 1},             // on the limit: keeps rising
      {-2.0f, 0, -2.02f, 0},           // on the limit: keeps falling
      {2.0000002f, 1, 1.9800003f, 0},  // just above: turns
      {-2.0000002f, 0, -1.9800003f, 1},
  };
  for (const Case& c : cases) {
    ballh = c.h;
    ballhv = c.v;
    ball();
    EXPECT_EQ(ballhv, c.v_after) << c.h;
    EXPECT_FLOAT_EQ(ballh, c.after) << c.h;
  }
}

class Stars : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    ballx = 319.0f;
    bally = 239.0f;
    ballh = 0.0f;
    level = 2;
  }
  // Every star the same, so that one frame shows exactly one star's pattern.
  void all_stars(float x, float y, float age, float radius, float angle) {
    for (auto& s : star) {
      s[0] = x;
      s[1] = y;
      s[2] = age;
      s[3] = radius;
      s[4] = angle;
    }
  }
  // The colour of every lit pixel, relative to (x0, y0).
  std::vector<std::tuple<int, int, int>> picture(int x0, int y0) {
    std::vector<std::tuple<int, int, int>> out;
    for (int y = 0; y < screen().height; ++y)
      for (int x = 0; x < screen().width; ++x)
        if (px(x, y) != 0) out.emplace_back(x - x0, y - y0, px(x, y));
    return out;
  }
};

TEST_F(Stars, SpawnRanges) {
  for (std::uint32_t seed : {1u, 7u, 99u}) {
    srand(seed);
    for (int n = 0; n < 2000; ++n) {
      nollstall_star_init(n % kStars);
      const float* s = star[n % kStars];
      ASSERT_GE(s[0], 20);
      ASSERT_LE(s[0], 618);
      ASSERT_GE(s[1], 20);
      ASSERT_LE(s[1], 458);
      ASSERT_EQ(s[2], 0.0f);
      ASSERT_GE(s[3], 30);
      ASSERT_LE(s[3], 348);
      ASSERT_GE(s[4], 1.0f);
      ASSERT_LE(s[4], 72.17648f);
    }
  }
}

// The class drawn comes from the age before the frame's move.
TEST_F(Stars, PatternByAge) {
  struct Case {
    float age;
    std::size_t pixels;
    int centre;
  };
  const Case cases[] = {
      {0.0f, 1, 8},  {1.9f, 1, 8},   {2.0f, 1, 7},   {3.9f, 1, 7},   {4.9f, 1, 15},
      {5.0f, 5, 15}, {5.99f, 5, 15}, {6.0f, 17, 15}, {9.0f, 17, 15},
  };
  for (const Case& c : cases) {
    cls(0);
    all_stars(400.5f, 239.5f, c.age, 100.0f, 0.0f);
    stars();
    const int x = static_cast<int>(star[0][Star::kX]);
    const int y = static_cast<int>(star[0][Star::kY]);
    const auto pic = picture(x, y);
    EXPECT_EQ(pic.size(), c.pixels) << "age " << c.age;
    EXPECT_EQ(px(x, y), c.centre) << "age " << c.age;
    if (c.pixels == 5) {
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) EXPECT_EQ(px(x + dx, y + dy), 7);
    }
    if (c.pixels == 17) {
      // The outer set: two pixels on the row above, two in the column to the right.
      for (auto [dx, dy] : {std::pair{-2, -1}, {2, -1}, {1, -2}, {1, 2}}) EXPECT_EQ(px(x + dx, y + dy), 8);
      for (auto [dx, dy] : {std::pair{-2, 1}, {-1, 2}, {-1, -2}, {2, 1}}) EXPECT_EQ(px(x + dx, y + dy), 0);
      for (auto [dx, dy] : {std::pair{-1, -1}, {1, 1}, {-2, 0}, {0, 2}}) EXPECT_EQ(px(x + dx, y + dy), 7);
    }
  }
}

// A star's whole life on a blank screen: each frame's erase removes all that
// the frame before drew, so only the current pattern is ever on the screen,
// and the class follows the ages 1..6 after 20, 41, 61, 81, 100, 120 moves.
TEST_F(Stars, LifeLeavesNoTrace) {
  all_stars(349.0f, 239.0f, 0.0f, 30.0f, 0.0f);
  const std::pair<int, float> ages[] = {{20, 1.0f}, {41, 2.0f},  {61, 3.0f},
                                        {81, 4.0f}, {100, 5.0f}, {120, 6.0f}};
  for (int frame = 1; frame <= 190; ++frame) {
    stars();
    const float age = star[0][Star::kAge];
    std::size_t expected = 1;
    if (frame >= 121) {
      expected = 17;
    } else if (frame >= 101) {
      expected = 5;
    }
    const int centre = frame <= 41 ? 8 : frame <= 81 ? 7 : 15;
    const auto pic = picture(static_cast<int>(star[0][Star::kX]), static_cast<int>(star[0][Star::kY]));
    ASSERT_EQ(pic.size(), expected) << "frame " << frame;
    ASSERT_EQ(px(static_cast<int>(star[0][Star::kX]), static_cast<int>(star[0][Star::kY])), centre)
        << "frame " << frame;
    for (auto [moves, a] : ages) {
      if (frame == moves) {
        EXPECT_GE(age, a) << "moves " << moves;
      }
      if (frame == moves - 1) {
        EXPECT_LT(age, a) << "moves " << moves;
      }
    }
  }
}

// The area test on the stored position, strict on all four limits.
TEST_F(Stars, AreaLimits) {
  struct Case {
    std::int16_t lvl;
    float x, y;
    bool respawned;
  };
  const Case cases[] = {
      {2, 20.0f, 200.0f, false},   {2, 19.99f, 200.0f, true},   {2, 619.0f, 200.0f, false},
      {2, 619.01f, 200.0f, true},  {2, 300.0f, 40.0f, false},   {2, 300.0f, 39.99f, true},
      {2, 300.0f, 449.0f, false},  {2, 300.0f, 449.01f, true},  {-1, -5.0f, 200.0f, false},
      {-1, -5.01f, 200.0f, true},  {-1, 644.0f, 200.0f, false}, {-1, 644.01f, 200.0f, true},
      {-1, 300.0f, -5.0f, false},  {-1, 300.0f, -5.01f, true},  {-1, 300.0f, 484.0f, false},
      {-1, 300.0f, 484.01f, true}, {-1, 10.0f, 30.0f, false},  // outside the star area, inside the closing
                                                               // screen's
  };
  for (const Case& c : cases) {
    level = c.lvl;
    all_stars(c.x, c.y, 3.0f, 100.0f, 0.5f);
    stars();
    const bool respawned = star[0][Star::kAge] < 1.0f;  // a fresh star has age 0.05
    EXPECT_EQ(respawned, c.respawned) << "level " << c.lvl << " at " << c.x << "," << c.y;
  }
}

// A star out of its area is erased with the pattern of its old class, then
// spawned afresh and drawn in the same frame as one dark-grey pixel at the
// position worked out from its new radius and angle, not at the spawn's x, y.
TEST_F(Stars, RespawnedStarIsDrawnWhereItMoved) {
  cls(4);
  all_stars(10.0f, 200.0f, 7.0f, 100.0f, 0.5f);
  srand(99);
  stars();
  // Recorded values of some of the respawned stars: the spawn put star 0 at
  // (47, 177), star 1 at (404, 403) and star 2 at (88, 44); the move of the
  // same frame took them from there by their new radius and angle.
  struct Respawned {
    int i;
    float x, y, radius, angle;
  };
  const Respawned recorded[] = {
      {0, 600.848816f, 228.942245f, 282.028198f, 69.0793686f},
      {1, 367.925781f, -28.5912209f, 272.027191f, 30.0259705f},
      {2, 404.952972f, 306.048218f, 109.010902f, 32.0783882f},
      {199, 465.869659f, 465.591888f, 270.027008f, 70.1107483f},
  };
  for (const Respawned& r : recorded) {
    EXPECT_EQ(star[r.i][Star::kX], r.x) << "star " << r.i;
    EXPECT_EQ(star[r.i][Star::kY], r.y) << "star " << r.i;
    EXPECT_EQ(star[r.i][Star::kRadius], r.radius) << "star " << r.i;
    EXPECT_EQ(star[r.i][Star::kAngle], r.angle) << "star " << r.i;
  }
  std::vector<std::pair<int, int>> drawn;
  for (int i = 0; i < kStars; ++i) {
    ASSERT_EQ(star[i][Star::kAge], 0.05f) << "star " << i << " was not respawned";
    drawn.emplace_back(static_cast<int>(star[i][Star::kX]), static_cast<int>(star[i][Star::kY]));
  }
  int grey = 0, black = 0, other = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int v = px(x, y);
      if (v == 8) {
        ++grey;
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::pair{x, y}), drawn.end()) << x << "," << y;
      } else if (v == 0) {
        ++black;
      } else if (v != 4) {
        ++other;
      }
    }
  }
  for (auto [x, y] : drawn) {
    if (x >= 0 && x < 640 && y >= 0 && y < 480) {
      EXPECT_EQ(px(x, y), 8) << x << "," << y;
    }
  }
  EXPECT_GT(grey, 150);
  EXPECT_EQ(other, 0);
  // The only black pixels are the old 17-pixel pattern at (10, 200), less
  // any new star drawn on it.
  const std::pair<int, int> old_star[] = {{0, 0}, {-1, 0},  {1, 0},  {0, -1}, {0, 1}, {-1, -1},
                                          {1, 1}, {1, -1},  {-1, 1}, {-2, 0}, {2, 0}, {0, -2},
                                          {0, 2}, {-2, -1}, {2, -1}, {1, -2}, {1, 2}};
  int erased = 0;
  for (auto [dx, dy] : old_star) {
    const int v = px(10 + dx, 200 + dy);
    EXPECT_TRUE(v == 0 || v == 8) << dx << "," << dy;
    erased += v == 0;
  }
  EXPECT_EQ(black, erased);
  EXPECT_GE(erased, 15);
}

// The start-up fill puts y in 20..458 but the star area begins at 40 and ends
// at 449: the first frame respawns exactly the stars outside it.
TEST_F(Stars, FirstFrameRespawnsStarsOutsideTheArea) {
  srand(4321);
  for (int i = 0; i < kStars; ++i) nollstall_star_init(i);
  float before[kStars][5];
  std::memcpy(before, star, sizeof star);
  stars();
  int outside = 0;
  for (int i = 0; i < kStars; ++i) {
    const bool out = before[i][1] < 40 || before[i][1] > 449;
    outside += out;
    const auto moved_radius = static_cast<float>(before[i][3] * (1 + 0.05f * 0.002));
    const bool kept = star[i][Star::kRadius] == moved_radius && before[i][0] >= 20 && before[i][0] <= 619;
    EXPECT_EQ(kept, !out) << "star " << i << " y " << before[i][1];
  }
  EXPECT_GT(outside, 0);
}

}  // namespace
}  // namespace kalvex
