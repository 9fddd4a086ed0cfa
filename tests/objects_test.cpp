#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/frame_loop.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
#include "player/input.h"
#include "support/game_fixture.h"
#include "tests/support/trace.h"
#include "view/swirl.h"

namespace kalvex {
namespace {

using testing::GameTest;

// n growth steps of 0.04 from 1.0, each stored in 32 bits.
float grown(int n) {
  float s = 1.0f;
  for (int k = 0; k < n; ++k) s = static_cast<float>(static_cast<double>(s) + 0.04);
  return s;
}

// One 0.7 step of the sight, stored in 32 bits.
float stepped(float v, double step) { return static_cast<float>(static_cast<double>(v) + step); }

// The first seed whose draws pass `ok`, run right after srand(seed). Leaves
// the generator seeded with it.
template <class Draws>
std::uint32_t seed_where(Draws ok) {
  for (std::uint32_t s = 1; s < 200000; ++s) {
    srand(s);
    if (ok()) {
      srand(s);
      return s;
    }
  }
  ADD_FAILURE() << "no seed found";
  return 0;
}

// ---- spawning ----------------------------------------------------------------

using Spawn = GameTest;

// Kind and colour from the kind draw and the colour draw; the angle and radius
// from the second and third draws; exactly four draws; x and y untouched.
TEST_F(Spawn, KindAndColourFromTheDraws) {
  struct Case {
    std::int16_t svart;
    int kind_draw;
    int colour_draw;  // random(svart)
    float kind;
    std::int16_t colour;
  };
  const Case cases[] = {
      // saucers, svart 10: c = draw + 1
      {10, 1, 0, 1, 10},
      {10, 2, 1, 2, 11},
      {10, 1, 2, 1, 13},
      {10, 2, 3, 2, 12},
      {10, 1, 4, 1, 9},
      {10, 2, 5, 2, 9},
      {10, 1, 6, 1, 9},
      {10, 2, 7, 2, 9},
      {10, 1, 8, 1, 9},
      {10, 2, 9, 2, 9},
      // attackers are light red whatever the colour draw
      {10, 0, 0, 0, 12},
      {10, 0, 1, 0, 12},
      {10, 0, 4, 0, 12},
      {10, 0, 9, 0, 12},
      // kind draws 3, 4 and 5 are yellow meteors
      {10, 3, 3, 3, 14},
      {10, 4, 0, 3, 14},
      {10, 5, 1, 3, 14},
      {10, 5, 9, 3, 14},
      // a range of 0 or below: c is at most 1, every saucer light green
      {0, 1, 0, 1, 10},
      {0, 2, 0, 2, 10},
      {-5, 1, -4, 1, 10},
      {-5, 2, 0, 2, 10},
      {1, 2, 0, 2, 10},
      {3, 1, 2, 1, 13},
  };
  for (const Case& c : cases) {
    int angle = 0, radius = 0, fifth = 0;
    const std::uint32_t seed = seed_where([&] {
      const int kd = random(6);
      angle = random(360);
      radius = random(100) + 1;
      const int cd = random(c.svart);
      fifth = rand();
      return kd == c.kind_draw && cd == c.colour_draw;
    });
    svart = c.svart;
    meteor[5][Meteor::kX] = 123.25f;
    meteor[5][Meteor::kY] = -7.5f;
    nollstall(5);
    const auto where = ::testing::Message() << "svart " << c.svart << " kind draw " << c.kind_draw
                                            << " colour draw " << c.colour_draw << " seed " << seed;
    EXPECT_EQ(meteor[5][Meteor::kKind], c.kind) << where;
    EXPECT_EQ(farg[5], c.colour) << where;
    EXPECT_EQ(meteor[5][Meteor::kAngle], static_cast<float>(angle)) << where;
    EXPECT_EQ(meteor[5][Meteor::kRadius], static_cast<float>(radius)) << where;
    EXPECT_EQ(stor[5], 1.0f) << where;
    EXPECT_EQ(meteor[5][Meteor::kX], 123.25f) << where;
    EXPECT_EQ(meteor[5][Meteor::kY], -7.5f) << where;
    EXPECT_EQ(rand(), fifth) << where << ": a spawn takes exactly four draws";
  }
}

TEST_F(Spawn, RangesOverManySpawns) {
  svart = 10;
  bool radius_seen[101] = {};
  bool angle_seen[360] = {};
  bool colour_seen[16] = {};
  for (int n = 0; n < 20000; ++n) {
    const int i = n % kSlots;
    nollstall(i);
    const float kind = meteor[i][Meteor::kKind];
    const float angle = meteor[i][Meteor::kAngle];
    const float radius = meteor[i][Meteor::kRadius];
    ASSERT_TRUE(kind == 0 || kind == 1 || kind == 2 || kind == 3) << kind;
    ASSERT_TRUE(angle >= 0 && angle < 360 && angle == static_cast<float>(static_cast<int>(angle))) << angle;
    ASSERT_TRUE(radius >= 1 && radius <= 100 && radius == static_cast<float>(static_cast<int>(radius)))
        << radius;
    ASSERT_EQ(stor[i], 1.0f);
    const bool colour_fits = kind == 0   ? farg[i] == 12
                             : kind == 3 ? farg[i] == 14
                                         : farg[i] >= 9 && farg[i] <= 13;
    ASSERT_TRUE(colour_fits) << "kind " << kind << " colour " << farg[i];
    radius_seen[static_cast<int>(radius)] = true;
    angle_seen[static_cast<int>(angle)] = true;
    colour_seen[farg[i]] = true;
  }
  EXPECT_TRUE(radius_seen[1] && radius_seen[100]);
  EXPECT_TRUE(angle_seen[0] && angle_seen[359]);
  for (int colour = 9; colour <= 14; ++colour) EXPECT_TRUE(colour_seen[colour]) << colour;
}

// ---- the object loop -------------------------------------------------------------

// Counts the keyboard polls: with no key waiting, each call of the player's
// step polls exactly once.
class PollCounter : public plat::HeadlessBackend::Listener {
 public:
  void on_wait(unsigned) override {}
  void on_polled(bool) override { ++polls; }
  int polls = 0;
};

class Loop : public GameTest {
 protected:
  Loop() : GameTest(480, &counter_) {}
  void SetUp() override { reset(); }
  // A blank screen, every global zero, the sight at the centre, level 1.
  void reset() {
    reset_game();
    shipx = 319.0f;
    shipy = 239.0f;
    ch = 49;
    level = 1;
    liv = 3;
  }

  static void place(int i, float kind, std::int16_t colour, float size, float x, float y, float radius,
                    float angle) {
    meteor[i][Meteor::kX] = x;
    meteor[i][Meteor::kY] = y;
    meteor[i][Meteor::kKind] = kind;
    meteor[i][Meteor::kAngle] = angle;
    meteor[i][Meteor::kRadius] = radius;
    farg[i] = colour;
    stor[i] = size;
  }
  // Lit pixels in the box around (x, y).
  int lit_around(int x, int y, int dx, int dy) {
    int n = 0;
    for (int yy = y - dy; yy <= y + dy; ++yy)
      for (int xx = x - dx; xx <= x + dx; ++xx)
        if (plat::screen().inside(xx, yy)) n += px(xx, yy) != 0;
    return n;
  }
  std::vector<int> window(int x0, int y0, int x1, int y1) {
    std::vector<int> out;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) out.push_back(px(x, y));
    return out;
  }

  PollCounter counter_;
};

// min(level, 20) slots are flown, the others left exactly as they were, and
// the player is polled 20 times a frame at every level; after a ship loss
// (kill not 0) the sight is still drawn but never polled.
TEST_F(Loop, SlotsInPlayAndTwentySightSteps) {
  struct Case {
    std::int16_t level;
    std::int16_t kill;
    int in_play;
    int polls;
  };
  const Case cases[] = {{2, 0, 2, 20},   {19, 0, 19, 20}, {20, 0, 20, 20},
                        {25, 0, 20, 20}, {25, 2, 20, 0},  {2, 2, 2, 0}};
  for (const Case& c : cases) {
    reset();
    level = c.level;
    kill = c.kill;
    ch = 75;
    for (int i = 0; i < kSlots; ++i) place(i, 3, 14, 1.5f, 300.0f + i, 200.0f, 60.0f, static_cast<float>(i));
    float before[kSlots][5];
    std::memcpy(before, meteor, sizeof before);
    counter_.polls = 0;
    meteorer();
    const auto where = ::testing::Message() << "level " << c.level << " kill " << c.kill;
    EXPECT_EQ(counter_.polls, c.polls) << where;
    float x = 319.0f;
    for (int k = 0; k < c.polls; ++k) x = stepped(x, -0.7);
    EXPECT_EQ(shipx, x) << where;
    for (int i = 0; i < kSlots; ++i) {
      if (i < c.in_play) {
        EXPECT_EQ(stor[i], static_cast<float>(1.5 + 0.04)) << where << " slot " << i;
      } else {
        EXPECT_EQ(stor[i], 1.5f) << where << " slot " << i;
        EXPECT_EQ(std::memcmp(meteor[i], before[i], sizeof before[i]), 0) << where << " slot " << i;
      }
    }
    // The sight stands drawn where the last step left it.
    const int sx = static_cast<int>(shipx);
    EXPECT_EQ(px(sx - 1, 239), 9) << where;
    EXPECT_EQ(px(sx + 4, 239), 1) << where;
  }
}

// A ship lost at the first slot: the 19 sight steps after it are not polled,
// but they draw the sight again after the hit flash cleared the screen.
TEST_F(Loop, ShipLostMidFrameStopsThePolls) {
  level = 2;
  place(0, 0, 12, 3.5f, 400.0f, 239.0f, 81.0f, 0.0f);  // an attacker big enough to fire
  place(1, 3, 14, 1.5f, 300.0f, 200.0f, 60.0f, 1.0f);
  seed_where([] {
    random(100);             // the kind change
    return random(30) == 0;  // the fire hits
  });
  meteorer();
  EXPECT_EQ(kill, 2);
  EXPECT_EQ(liv, 2);
  EXPECT_EQ(counter_.polls, 1);
  EXPECT_NE(px(317, 239), 0);
  EXPECT_NE(px(324, 239), 0);
}

// Values on a bound are inside; a little past any of the four bounds the
// object is respawned (size 1.0 again, a radius of 1..100). An exploding slot
// is never respawned here and is held off the screen.
TEST_F(Loop, LeaveTestBounds) {
  struct Case {
    float size;
    float x, y;
    bool exploding;
    bool respawned;
  };
  const Case cases[] = {
      {1.5f, 31.5f, 239.0f, false, false},  {1.5f, 31.4f, 239.0f, false, true},  // left: size + 30
      {1.0f, 31.0f, 239.0f, false, false},  {1.0f, 30.9f, 239.0f, false, true},
      {1.5f, 607.5f, 239.0f, false, false}, {1.5f, 607.6f, 239.0f, false, true},  // right: 639 - size - 30
      {1.5f, 319.0f, 41.5f, false, false},  {1.5f, 319.0f, 41.4f, false, true},   // top: size + 40
      {1.5f, 319.0f, 457.5f, false, false}, {1.5f, 319.0f, 457.6f, false, true},  // bottom: 479 - size - 20
      {1.0f, 0.0f, 0.0f, true, false},      {1.5f, 319.0f, 504.0f, true, false},
  };
  for (const Case& c : cases) {
    reset();
    place(0, 3, 14, c.size, c.x, c.y, 300.0f, 0.0f);
    if (c.exploding) {
      for (auto& p : blow[0]) p[0] = 100, p[1] = 200;
      blow[0][Blow::kState][Blow::kStartRow] = 200;
      blow[0][Blow::kState][Blow::kActive] = 1;
    }
    meteorer();
    const auto where = ::testing::Message() << "size " << c.size << " at (" << c.x << ", " << c.y << ")";
    if (c.respawned) {
      EXPECT_EQ(stor[0], grown(1)) << where;
      EXPECT_LE(meteor[0][Meteor::kRadius], 101.0f) << where;
    } else {
      EXPECT_EQ(stor[0], static_cast<float>(static_cast<double>(c.size) + 0.04)) << where;
      EXPECT_GT(meteor[0][Meteor::kRadius], c.exploding ? 689.0f : 300.0f) << where;
      EXPECT_EQ(meteor[0][Meteor::kKind], 3.0f) << where;
    }
    if (c.exploding) {
      EXPECT_EQ(blow[0][Blow::kState][Blow::kActive], 1) << where;
    }
  }
}

// The size steps are stored in 32 bits: 50 of them make 2.999998, not 3.
TEST_F(Loop, SizeAfterFiftyFrames) {
  place(0, 3, 14, 1.0f, 319.0f, 239.0f, 1.0f, 0.0f);
  for (int f = 0; f < 50; ++f) meteorer();
  EXPECT_EQ(stor[0], 2.99999809f);
  EXPECT_LT(stor[0], 3.0f);
}

// A red saucer turns into an attacker on a draw of 0, a dark one once its
// size has passed 2 (from 2.04; 1.999999 is not enough), a bright one at
// once; no other colour ever changes.
TEST_F(Loop, RedSaucerTurnsIntoAttacker) {
  struct Case {
    float kind;
    std::int16_t colour;
    float size;  // before the frame's growth
    bool draw_zero;
    float after;
  };
  const Case cases[] = {
      {1, 12, grown(24), true, 1}, {1, 12, grown(25), true, 0}, {1, 12, grown(25), false, 1},
      {1, 12, 1.96f, true, 1},  // grows to exactly 2.0: not past 2
      {1, 11, grown(25), true, 1}, {2, 12, 1.0f, true, 0},      {2, 12, 1.0f, false, 2},
      {2, 13, 1.0f, true, 2},      {2, 9, grown(30), true, 2},  {1, 10, grown(40), true, 1},
  };
  for (const Case& c : cases) {
    reset();
    place(0, c.kind, c.colour, c.size, 319.0f, 239.0f, 20.0f, 0.0f);
    seed_where([&] { return (random(100) == 0) == c.draw_zero; });
    meteorer();
    EXPECT_EQ(meteor[0][Meteor::kKind], c.after)
        << "kind " << c.kind << " colour " << c.colour << " size " << stor[0] << " draw zero " << c.draw_zero;
    EXPECT_EQ(farg[0], c.colour);
  }
}

// With ballh -2.02 and size 1.04 the wobbling radius is -0.98, drawn as 0.
TEST_F(Loop, NegativeSaucerRadiusDrawsAsZero) {
  for (float kind : {1.0f, 2.0f}) {
    reset();
    ballh = -2.02f;
    place(0, kind, 11, 1.0f, 419.0f, 239.0f, 100.0f, 0.0f);
    meteorer();
    const int x = static_cast<int>(meteor[0][Meteor::kX]);
    const int y = static_cast<int>(meteor[0][Meteor::kY]);
    const std::vector<int> drawn = window(x - 6, y - 6, x + 6, y + 6);
    cls(0);
    setcolor(3);
    setfillstyle(1, kind == 1.0f ? 3 : 11);
    if (kind == 1.0f) {
      fillellipse(x, y, 1, 0);
    } else {
      fillellipse(x, y, 0, 1);
    }
    EXPECT_EQ(drawn, window(x - 6, y - 6, x + 6, y + 6)) << "kind " << kind;
  }
}

// Each kind's erase takes away all that its drawing (and an attacker's fire)
// put on the screen, for small and big objects and every wobble.
TEST_F(Loop, EraseLeavesNothingOfTheLastDrawing) {
  struct Kind {
    float kind;
    std::int16_t colour;
  };
  const Kind kinds[] = {{0, 12}, {1, 11}, {2, 13}, {3, 14}};
  const float sizes[] = {1.0f, grown(24), 2.5f, 3.5f, 6.0f, 10.0f};  // grown(24) draws at 1.999999
  const float wobbles[] = {-2.02f, -1.0f, 0.0f, 1.3f, 2.02f};
  for (const Kind& k : kinds) {
    for (float size : sizes) {
      for (float h : wobbles) {
        reset();
        ballh = h;
        place(0, k.kind, k.colour, size, 419.0f, 239.0f, 100.0f, 0.0f);
        seed_where([] {
          random(100);             // the kind change
          return random(30) != 0;  // a grown attacker fires and misses
        });
        meteorer();
        const auto where = ::testing::Message() << "kind " << k.kind << " size " << size << " ballh " << h;
        ASSERT_EQ(kill, 0) << where;
        const int x = static_cast<int>(meteor[0][Meteor::kX]);
        const int y = static_cast<int>(meteor[0][Meteor::kY]);
        const int dx = static_cast<int>(4 * stor[0]) + 8;
        const int dy = static_cast<int>(stor[0]) + 8;
        // A small meteor's hatching may miss every pixel of its interior.
        if (k.kind != 3) {
          ASSERT_GT(lit_around(x, y, dx, dy), 0) << where;
        }
        // The next frame draws it on the far side of the centre, away from here.
        kill = 2;
        meteor[0][Meteor::kAngle] = static_cast<float>(meteor[0][Meteor::kAngle] + 3.14159);
        meteorer();
        EXPECT_EQ(lit_around(x, y, dx, dy), 0) << where;
        EXPECT_LT(meteor[0][Meteor::kX], 300.0f) << where;
      }
    }
  }
}

// A slot whose record was never flown (x and y still 0) is erased at the top
// left corner and respawned at once when it comes into play.
TEST_F(Loop, NewSlotAtTheCornerIsRespawned) {
  level = 3;
  place(0, 3, 14, 1.5f, 300.0f, 200.0f, 60.0f, 0.0f);
  place(1, 3, 14, 1.5f, 310.0f, 200.0f, 60.0f, 1.0f);
  place(2, 3, 14, 1.0f, 0.0f, 0.0f, 300.0f, 0.0f);
  setfillstyle(1, 7);
  bar(0, 0, 4, 4);
  meteorer();
  EXPECT_EQ(px(0, 0), 0);
  EXPECT_EQ(px(2, 0), 0);
  EXPECT_EQ(px(0, 1), 0);
  EXPECT_EQ(px(4, 4), 7);
  EXPECT_EQ(stor[2], grown(1));
  EXPECT_LE(meteor[2][Meteor::kRadius], 101.0f);
  EXPECT_NE(meteor[2][Meteor::kX], 0.0f);
}

// A slot whose explosion still runs after a restart flies again (size 1.0)
// but is never respawned by the leave test: its radius stays held off the
// screen until the explosion ends.
TEST_F(Loop, ExplodingSlotIsNotRespawnedByTheLeaveTest) {
  level = 2;
  place(0, 3, 14, 1.0f, 300.0f, 504.0f, 40.0f, 2.0f);  // below the bottom bound
  blow[0][Blow::kState][Blow::kStartRow] = 150;
  blow[0][Blow::kState][Blow::kActive] = 1;
  for (int k = 0; k < 5; ++k) {
    blow[0][k][0] = 200;
    blow[0][k][1] = 150;
  }
  meteorer();
  EXPECT_EQ(blow[0][Blow::kState][Blow::kActive], 1);
  EXPECT_EQ(meteor[0][Meteor::kKind], 3.0f);        // no new kind
  EXPECT_EQ(meteor[0][Meteor::kAngle], 2.0f);       // no new angle (no swirl: ballh is 0)
  EXPECT_GT(meteor[0][Meteor::kRadius], 639 + 50);  // held off the screen, then grown
  EXPECT_EQ(stor[0], grown(1));
}
// In the first game, slot 2 comes into play at the first level-up (the 122nd
// action frame) with x and y still 0, and is respawned and flown in that frame.
TEST(LoopHeadless, ThirdSlotEntersAtTheFirstLevelUp) {
  auto run = test::run_headless({"--frames", "303"}, "151 space\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 303u);
  const auto& before = run.frames[300];  // frame 301
  const auto& at = run.frames[301];      // frame 302
  ASSERT_EQ(before["level"].i(), 2);
  ASSERT_EQ(at["level"].i(), 3);
  EXPECT_EQ(before["meteor"][2][Meteor::kX].f(), 0.0f);
  EXPECT_EQ(before["meteor"][2][Meteor::kY].f(), 0.0f);
  EXPECT_EQ(at["stor"][2].f(), grown(1));
  EXPECT_NE(at["meteor"][2][Meteor::kX].f(), 0.0f);
  EXPECT_LE(at["meteor"][2][Meteor::kRadius].f(), 101.0f);
}

}  // namespace
}  // namespace kalvex
