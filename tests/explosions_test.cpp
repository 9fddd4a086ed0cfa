#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/draw/raster.h"
#include "support/game_fixture.h"

namespace kalvex {
namespace {

using testing::GameTest;

class Explosions : public GameTest {
 protected:
  // The object of slot i, at (x, y) in colour `colour`, is hit. kill is 2 so
  // that the hit does not draw the status line.
  void hit(int i, float x, float y, int colour = 12) {
    meteor[i][Meteor::kX] = x;
    meteor[i][Meteor::kY] = y;
    farg[i] = static_cast<std::int16_t>(colour);
    stor[i] = 0.0f;
    kill = 2;
    kill_meteor(i);
  }

  // The five particles of each listed slot as the screen should show them
  // after a step: pattern 6 in the dark shade of the slot's colour, black
  // outlines, on a black screen.
  plat::Surface particles(const std::vector<int>& slots) {
    plat::Surface ref;
    ref.resize(screen().width, screen().height);
    for (int i : slots)
      for (int k = 0; k < 5; ++k)
        plat::fill_ellipse(ref, blow[i][k][0], blow[i][k][1], 2, 1, *plat::fill_pattern(6), farg[i] - 8, 0,
                           0);
    return ref;
  }
};

TEST_F(Explosions, StartsOnTheObjectAndMovesItBelowTheScreen) {
  struct Case {
    float x, y;
    std::array<std::pair<int, int>, 5> particles;
    int row;
  };
  const Case cases[] = {
      {200.6f, 150.2f, {{{198, 148}, {198, 152}, {200, 150}, {202, 152}, {202, 148}}}, 150},
      // Truncation toward zero: x - 2 = -0.5 gives 0, not -1.
      {1.5f, 1.5f, {{{0, 0}, {0, 3}, {1, 1}, {3, 3}, {3, 0}}}, 1},
  };
  for (const Case& c : cases) {
    std::memset(blow, 0, sizeof blow);
    hit(3, c.x, c.y);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(blow[3][k][0], c.particles[k].first) << c.x << " particle " << k;
      EXPECT_EQ(blow[3][k][1], c.particles[k].second) << c.x << " particle " << k;
    }
    EXPECT_EQ(blow[3][Blow::kState][Blow::kStartRow], c.row);
    EXPECT_EQ(blow[3][Blow::kState][Blow::kActive], 1);
    EXPECT_EQ(meteor[3][Meteor::kX], c.x);
    EXPECT_EQ(meteor[3][Meteor::kY], 504.0f);
  }
  EXPECT_EQ(lit(), 0) << "nothing is drawn at the start";
}

class ExplosionsEga : public GameTest {
 protected:
  ExplosionsEga() : GameTest(350) {}
};

TEST_F(ExplosionsEga, TheObjectGoesBelowTheShorterScreen) {
  meteor[0][Meteor::kX] = 100.0f;
  meteor[0][Meteor::kY] = 100.0f;
  kill = 2;
  kill_meteor(0);
  EXPECT_EQ(meteor[0][Meteor::kY], 374.0f);
}

// Each particle keeps its direction, and over many explosions uses its whole
// range of steps.
TEST_F(Explosions, EachParticleKeepsItsDirection) {
  struct Range {
    int dx_min, dx_max, dy_min, dy_max;
  };
  const Range expected[5] = {
      {-1, 0, -3, 0},  // up and left
      {-1, 0, 0, 3},   // down and left
      {0, 0, 1, 1},    // straight down, one row a frame
      {0, 1, 0, 3},    // down and right
      {0, 2, -2, 0},   // up and right
  };
  Range seen[5];
  for (auto& r : seen) r = {99, -99, 99, -99};
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    srand(seed);
    hit(0, 320.0f, 200.0f);
    for (int call = 1; call <= 30; ++call) {
      std::int16_t before[5][2];
      std::memcpy(before, blow[0], sizeof before);
      blow_meteor(0);
      for (int k = 0; k < 5; ++k) {
        const int dx = blow[0][k][0] - before[k][0];
        const int dy = blow[0][k][1] - before[k][1];
        seen[k].dx_min = std::min(seen[k].dx_min, dx);
        seen[k].dx_max = std::max(seen[k].dx_max, dx);
        seen[k].dy_min = std::min(seen[k].dy_min, dy);
        seen[k].dy_max = std::max(seen[k].dy_max, dy);
      }
    }
  }
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(seen[k].dx_min, expected[k].dx_min) << "particle " << k;
    EXPECT_EQ(seen[k].dx_max, expected[k].dx_max) << "particle " << k;
    EXPECT_EQ(seen[k].dy_min, expected[k].dy_min) << "particle " << k;
    EXPECT_EQ(seen[k].dy_max, expected[k].dy_max) << "particle " << k;
  }
}

// One step takes exactly eight draws, with the ranges 2, 4, 2, 4, 2, 4, 3, 3,
// in the order of the particles.
TEST_F(Explosions, EightDrawsAStep) {
  hit(0, 320.0f, 200.0f);
  for (std::uint32_t seed = 1; seed <= 25; ++seed) {
    std::int16_t before[5][2];
    std::memcpy(before, blow[0], sizeof before);
    srand(seed);
    blow_meteor(0);
    const int next = rand();
    srand(seed);
    const int d[8] = {random(2), random(4), random(2), random(4), random(2), random(4), random(3), random(3)};
    EXPECT_EQ(rand(), next) << "seed " << seed;
    const int want[5][2] = {{-d[0], -d[1]}, {-d[2], d[3]}, {0, 1}, {d[4], d[5]}, {d[6], -d[7]}};
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(blow[0][k][0] - before[k][0], want[k][0]) << "seed " << seed << " particle " << k;
      EXPECT_EQ(blow[0][k][1] - before[k][1], want[k][1]) << "seed " << seed << " particle " << k;
    }
  }
}

// Calls 1 to 30 show the particles at their new places only; call 31 erases
// them, ends the explosion and respawns the slot without drawing anything.
TEST_F(Explosions, DrawnThirtyTimesThenRespawnedUnseen) {
  hit(0, 300.0f, 150.0f, 11);
  for (int call = 1; call <= 30; ++call) {
    blow_meteor(0);
    ASSERT_EQ(blow[0][2][1], 150 + call);
    ASSERT_EQ(blow[0][Blow::kState][Blow::kActive], 1) << "call " << call;
    ASSERT_EQ(screen().px, particles({0}).px) << "call " << call;
  }
  EXPECT_EQ(stor[0], 0.0f);
  srand(77);
  blow_meteor(0);
  EXPECT_EQ(blow[0][Blow::kState][Blow::kActive], 0);
  EXPECT_EQ(blow[0][Blow::kState][Blow::kStartRow], 150) << "the start row stays";
  EXPECT_EQ(blow[0][2][1], 181) << "the particles stay where they were";
  EXPECT_EQ(lit(), 0) << "nothing of the explosion is left";
  // The respawn follows the step's eight draws.
  srand(77);
  for (int n = 0; n < 8; ++n) rand();
  const float kind = static_cast<float>(std::min(random(6), 3));
  const float angle = static_cast<float>(random(360));
  const float radius = static_cast<float>(random(100) + 1);
  EXPECT_EQ(meteor[0][Meteor::kKind], kind);
  EXPECT_EQ(meteor[0][Meteor::kAngle], angle);
  EXPECT_EQ(meteor[0][Meteor::kRadius], radius);
  EXPECT_EQ(stor[0], 1.0f);
  EXPECT_EQ(meteor[0][Meteor::kY], 504.0f) << "the respawn leaves y alone";
}

TEST_F(Explosions, FilledInTheDarkShadeWithBlackOutlines) {
  for (int colour = 9; colour <= 14; ++colour) {
    cls(0);
    hit(0, 300.0f, 150.0f, colour);
    blow_meteor(0);
    EXPECT_EQ(screen().px, particles({0}).px) << "colour " << colour;
    int shade = 0, other = 0;
    for (auto p : screen().px) {
      shade += p == colour - 8;
      other += p != 0 && p != colour - 8;
    }
    EXPECT_GT(shade, 0) << "colour " << colour;
    EXPECT_EQ(other, 0) << "colour " << colour;
    // The ellipses' outer points are outline, in black.
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(px(blow[0][k][0] - 2, blow[0][k][1]), 0);
      EXPECT_EQ(px(blow[0][k][0] + 2, blow[0][k][1]), 0);
    }
  }
}

// Three slots explode at once, started ten frames apart: each keeps its own
// record, shows its own particles and ends on its own 31st step.
TEST_F(Explosions, SeveralAtOnce) {
  const float xs[3] = {100.0f, 300.0f, 500.0f};
  const int colours[3] = {9, 12, 14};
  int steps[3] = {0, 0, 0};
  for (int frame = 0; frame < 60; ++frame) {
    for (int i = 0; i < 3; ++i)
      if (frame == 10 * i) hit(i, xs[i], 200.0f + 10.0f * static_cast<float>(i), colours[i]);
    std::vector<int> running;
    for (int i = 0; i < 3; ++i)
      if (blow[i][Blow::kState][Blow::kActive] != 0) {
        blow_meteor(i);
        ++steps[i];
        if (blow[i][Blow::kState][Blow::kActive] != 0) running.push_back(i);
        EXPECT_EQ(blow[i][Blow::kState][Blow::kActive] != 0, steps[i] <= 30)
            << "slot " << i << " step " << steps[i];
        if (steps[i] <= 30) {
          EXPECT_EQ(blow[i][2][1], 200 + 10 * i + steps[i]);
        }
      }
    ASSERT_EQ(screen().px, particles(running).px) << "frame " << frame;
  }
  EXPECT_EQ(steps[0], 31);
  EXPECT_EQ(steps[1], 31);
  EXPECT_EQ(steps[2], 31);
}

// The hit redraws the status line only in plain play; otherwise nothing is
// drawn and no life icon takes a draw.
TEST_F(Explosions, StatusLineOnlyInPlay) {
  struct Case {
    std::int16_t kill, start;
    bool redrawn;
  };
  const Case cases[] = {{0, 0, true}, {2, 0, false}, {0, 1, false}, {0, 17, false}, {2, 5, false}};
  for (const Case& c : cases) {
    cls(0);
    liv = 2;
    kill = c.kill;
    start = c.start;
    meteor[0][Meteor::kX] = 300.0f;
    meteor[0][Meteor::kY] = 200.0f;
    srand(5);
    kill_meteor(0);
    const int next = rand();
    srand(5);
    EXPECT_EQ(next == rand(), !c.redrawn) << "kill " << c.kill << " start " << c.start;
    EXPECT_EQ(px(0, 16), c.redrawn ? 1 : 0) << "kill " << c.kill << " start " << c.start;
    EXPECT_EQ(lit() > 0, c.redrawn) << "kill " << c.kill << " start " << c.start;
    EXPECT_EQ(blow[0][Blow::kState][Blow::kActive], 1);
    EXPECT_EQ(meteor[0][Meteor::kY], 504.0f);
  }
}

}  // namespace
}  // namespace kalvex
