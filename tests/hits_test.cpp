#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/frame_loop.h"
#include "objects/hits.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/dos/trig.h"
#include "platform/draw/raster.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
#include "player/input.h"
#include "support/game_fixture.h"
#include "support/trace.h"

namespace kalvex {
namespace {

using testing::GameTest;

// Every slot starts empty (size 0, at the top-left corner, out of the sight's
// reach); the sight stands at (100, 100); two slots are in play.
class Hits : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    level = 2;
    liv = 3;
    shipx = 100.0f;
    shipy = 100.0f;
  }

  // A standing object for the hit test alone.
  void object(int i, float kind, int colour, float x, float y, float size) {
    meteor[i][Meteor::kX] = x;
    meteor[i][Meteor::kY] = y;
    meteor[i][Meteor::kKind] = kind;
    farg[i] = static_cast<std::int16_t>(colour);
    stor[i] = size;
  }

  // A flying object, shown at its polar position (angle, radius) around the
  // screen centre, as the last frame left it.
  void flying(int i, float kind, int colour, float angle, float radius, float size) {
    meteor[i][Meteor::kKind] = kind;
    meteor[i][Meteor::kAngle] = angle;
    meteor[i][Meteor::kRadius] = radius;
    meteor[i][Meteor::kX] = static_cast<float>(radius * kalvex::trig::cos(static_cast<double>(angle)) + 319);
    meteor[i][Meteor::kY] = static_cast<float>(radius * kalvex::trig::sin(static_cast<double>(angle)) + 239);
    farg[i] = static_cast<std::int16_t>(colour);
    stor[i] = size;
  }

  // The size and radius one frame of flight makes of them.
  static float grown(float size) { return static_cast<float>(size + 0.04); }
  static float flown(float radius, float size) {
    return static_cast<float>(radius * (static_cast<double>(grown(size)) * 0.007 + 1));
  }

  // The screen's pixels in the w x h box at (x0, y0), a hex digit each.
  using Picture = std::vector<std::string>;
  Picture picture(int x0, int y0, int w, int h) {
    Picture rows;
    for (int y = y0; y < y0 + h; ++y) {
      std::string row;
      for (int x = x0; x < x0 + w; ++x) row += "0123456789abcdef"[px(x, y) & 15];
      rows.push_back(row);
    }
    return rows;
  }
  // Pixels of `colour` outside the w x h box at (x0, y0).
  int count_outside(int x0, int y0, int w, int h, int colour) {
    int n = 0;
    for (int y = 0; y < screen().height; ++y)
      for (int x = 0; x < screen().width; ++x)
        n += (x < x0 || x >= x0 + w || y < y0 || y >= y0 + h) && px(x, y) == colour;
    return n;
  }

  static plat::Surface blank() {
    plat::Surface s;
    s.resize(640, 480);
    return s;
  }
};

// The first seed for which pred() holds.
template <class Pred>
std::uint32_t first_seed(Pred pred) {
  for (std::uint32_t seed = 1; seed < 100000; ++seed)
    if (pred(seed)) return seed;
  ADD_FAILURE() << "no seed found";
  return 0;
}

// ---- Shots ----------------------------------------------------------------

// A shot fired in a frame is live only from the next frame on: the object
// under the sight is hit one frame later.
TEST_F(Hits, AShotHitsTheFrameAfterItIsFired) {
  flying(0, 2.0f, 11, 0.0f, 100.0f, 1.0f);
  shipx = meteor[0][Meteor::kX];
  shipy = meteor[0][Meteor::kY];
  plat::keys().push(plat::Keystroke::character(' '));
  meteorer();
  EXPECT_EQ(poang, 0.0f);
  EXPECT_NE(stor[0], 0.0f);
  EXPECT_EQ(skott, 2);
  meteorer();
  EXPECT_EQ(poang, 80.0f);
  EXPECT_EQ(stor[0], 0.0f);
  EXPECT_EQ(blow[0][Blow::kState][Blow::kActive], 1);
}

// Space left in force with no attacker about: a new shot every tenth frame,
// nine live frames and one in which the shot is only fired.
TEST(HitsRun, SpaceInForceFiresEveryTenthFrame) {
  const auto run = test::run_headless({"--seed", "1", "--frames", "250"}, "151 space\n185 space\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 250u);
  EXPECT_EQ(run.frames[184]["skott"].i(), 0);
  for (int f = 186; f <= 250; ++f) {
    const auto& t = run.frames[f - 1];
    for (int i = 0; i < t["level"].i(); ++i)
      ASSERT_FALSE(t["meteor"][i][Meteor::kKind].f() == 0.0f && t["stor"][i].f() != 0.0f)
          << "an attacker in frame " << f;
    const int phase = (f - 186) % 10;  // 0: the frame the shot is fired in
    EXPECT_EQ(t["skott"].i(), phase == 9 ? 0 : phase + 2) << "frame " << f;
  }
}

// ---- The hit test -----------------------------------------------------------

TEST_F(Hits, TheHitBoxIsOpen) {
  // Two steps of flight from size 1.0: the box edges of this size need
  // double arithmetic.
  float size2 = 1.0f;
  size2 = grown(size2);
  size2 = grown(size2);
  struct Case {
    float x, y, size, sx, sy;
    std::int16_t shot;
    bool hit;
  };
  const Case cases[] = {
      {300.0f, 200.0f, 2.0f, 300.0f, 200.0f, 2, true},
      {300.0f, 200.0f, 2.0f, 297.0f, 200.0f, 2, false},  // on the left edge
      {300.0f, 200.0f, 2.0f, 297.5f, 200.0f, 2, true},
      {300.0f, 200.0f, 2.0f, 303.0f, 200.0f, 2, false},  // right edge
      {300.0f, 200.0f, 2.0f, 302.9f, 200.0f, 2, true},
      {300.0f, 200.0f, 2.0f, 300.0f, 197.0f, 2, false},  // top edge
      {300.0f, 200.0f, 2.0f, 300.0f, 203.0f, 2, false},  // bottom edge
      {300.0f, 200.0f, 2.0f, 302.9f, 202.9f, 2, true},
      {300.0f, 200.0f, 2.0f, 300.0f, 200.0f, 1, false},  // fired, not yet live
      {300.0f, 200.0f, 2.0f, 300.0f, 200.0f, 0, false},
      {300.0f, 200.0f, 2.0f, 300.0f, 200.0f, 10, true},
      // Inside only when the edges are computed in double: in 32 bits they
      // round onto the sight's centre.
      {300.5f, 200.0f, size2, 298.4200134f, 200.0f, 2, true},
      {300.5f, 200.0f, size2, 302.5799866f, 200.0f, 2, true},
  };
  for (const Case& c : cases) {
    std::memset(blow, 0, sizeof blow);
    poang = 0.0f;
    object(0, 3.0f, 14, c.x, c.y, c.size);
    shipx = c.sx;
    shipy = c.sy;
    skott = c.shot;
    kill = 2;
    hit_test(0);
    EXPECT_EQ(stor[0] == 0.0f, c.hit) << c.sx << "," << c.sy << " shot " << c.shot;
    EXPECT_EQ(blow[0][Blow::kState][Blow::kActive] == 1, c.hit) << c.sx << "," << c.sy << " shot " << c.shot;
    EXPECT_EQ(poang, c.hit ? 10.0f : 0.0f) << c.sx << "," << c.sy << " shot " << c.shot;
  }
}

// Score and ships by the colour alone; a blue saucer also blackens the screen.
TEST_F(Hits, ScoringByColour) {
  struct Case {
    int colour;
    float kind;
    std::int16_t liv, liv_after;
    float points;
    bool black;
  };
  const Case cases[] = {
      {14, 3.0f, 3, 3, 10.0f, false}, {12, 0.0f, 3, 3, 40.0f, false},  {12, 2.0f, 3, 3, 40.0f, false},
      {10, 1.0f, 3, 4, 40.0f, false}, {10, 2.0f, 9, 10, 40.0f, false}, {10, 2.0f, 10, 10, 40.0f, false},
      {9, 1.0f, 3, 2, -40.0f, true},  {9, 2.0f, 0, -1, -40.0f, true},  {11, 1.0f, 3, 3, 80.0f, false},
      {13, 2.0f, 3, 3, 80.0f, false}, {13, 3.0f, 3, 3, 80.0f, false},
  };
  for (const Case& c : cases) {
    cls(7);
    poang = 100.0f;
    liv = c.liv;
    kill = 2;
    skott = 5;
    object(0, c.kind, c.colour, 300.0f, 200.0f, 1.5f);
    shipx = 300.0f;
    shipy = 200.0f;
    hit_test(0);
    EXPECT_EQ(poang, 100.0f + c.points) << "colour " << c.colour << " kind " << c.kind;
    EXPECT_EQ(liv, c.liv_after) << "colour " << c.colour << " kind " << c.kind;
    EXPECT_EQ(px(50, 300), c.black ? 0 : 7) << "colour " << c.colour;
    EXPECT_EQ(stor[0], 0.0f);
  }
}

// A hit object is erased by its kind; the saucers with a wider, flatter
// ellipse than in flight. The object stands at (300.7, 200.6) with size 2.5,
// so every radius and end point is truncated: the pictures show x 288..312,
// y 196..204, and nothing else changes.
TEST_F(Hits, ErasedByKindOnAHit) {
  // clang-format off
  const Picture attacker = {
      // fillellipse radii 4, 4 and the line of x 290..310
      "7777777777000007777777777",
      "7777777770000000777777777",
      "7777777700000000077777777",
      "7777777700000000077777777",
      "7700000000000000000000077",
      "7777777700000000077777777",
      "7777777700000000077777777",
      "7777777770000000777777777",
      "7777777777000007777777777",
  };
  const Picture saucer = {
      // radii 7, 2
      "7777777777777777777777777",
      "7777777777777777777777777",
      "7777777700000000077777777",
      "7777770000000000000777777",
      "7777700000000000000077777",
      "7777770000000000000777777",
      "7777777700000000077777777",
      "7777777777777777777777777",
      "7777777777777777777777777",
  };
  const Picture meteor_shape = {
      // radii 3, 2
      "7777777777777777777777777",
      "7777777777777777777777777",
      "7777777777000007777777777",
      "7777777770000000777777777",
      "7777777770000000777777777",
      "7777777770000000777777777",
      "7777777777000007777777777",
      "7777777777777777777777777",
      "7777777777777777777777777",
  };
  // clang-format on
  const std::pair<float, const Picture*> cases[] = {
      {0.0f, &attacker}, {1.0f, &saucer}, {2.0f, &saucer}, {3.0f, &meteor_shape}};
  for (const auto& [kind, want] : cases) {
    cls(7);
    kill = 2;
    skott = 2;
    object(0, kind, 13, 300.7f, 200.6f, 2.5f);
    shipx = 300.0f;
    shipy = 200.0f;
    hit_test(0);
    EXPECT_EQ(picture(288, 196, 25, 9), *want) << "kind " << kind;
    EXPECT_EQ(count_outside(288, 196, 25, 9, 7), 640 * 480 - 25 * 9) << "kind " << kind;
  }
}

// A blue saucer shot with no ship in reserve: -1 ships and a score below 0,
// shown with its sign on the status line at once.
TEST_F(Hits, ScoreBelowZeroShowsItsSign) {
  liv = 0;
  poang = 0.0f;
  skott = 2;
  object(0, 1.0f, 9, 300.0f, 200.0f, 1.0f);
  shipx = 300.0f;
  shipy = 200.0f;
  hit_test(0);
  EXPECT_EQ(liv, -1);
  EXPECT_EQ(poang, -40.0f);
  plat::Surface ref = blank();
  const std::string text = "  Score:   -40    ***KALVEX***      Level:  1  ";
  for (std::size_t k = 0; k < text.size(); ++k)
    plat::draw_cell(ref, 17 + static_cast<int>(k), 0, static_cast<unsigned char>(text[k]), 15, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(px(x, y), ref.at(x, y)) << x << "," << y;
}

// Two objects under the sight are both hit in the same frame; their
// explosions then run on, out of reach of the still-live shot.
TEST_F(Hits, OverlappingObjectsAndNoSecondHit) {
  flying(0, 3.0f, 14, 0.0f, 100.0f, 1.5f);
  flying(1, 2.0f, 13, 0.0f, 100.5f, 1.5f);
  shipx = meteor[0][Meteor::kX];
  shipy = meteor[0][Meteor::kY];
  skott = 2;
  meteorer();
  EXPECT_EQ(poang, 90.0f);
  EXPECT_EQ(blow[0][Blow::kState][Blow::kActive], 1);
  EXPECT_EQ(blow[1][Blow::kState][Blow::kActive], 1);
  const std::int16_t row0 = blow[0][Blow::kState][Blow::kStartRow],
                     row1 = blow[1][Blow::kState][Blow::kStartRow];
  for (int frame = 2; frame <= 9; ++frame) {
    ASSERT_GT(skott, 1) << "the shot is still live";
    meteorer();
    EXPECT_EQ(poang, 90.0f) << "frame " << frame;
    EXPECT_EQ(blow[0][Blow::kState][Blow::kStartRow], row0);
    EXPECT_EQ(blow[1][Blow::kState][Blow::kStartRow], row1);
    EXPECT_EQ(blow[0][2][1], row0 + frame) << "the explosion runs on";
    EXPECT_EQ(stor[0], 0.0f);
  }
}

// An explosion that ends in the explosion step leaves y below the screen, so
// the same iteration's leave test spawns the slot a second time, and that
// object flies and is drawn in this very frame.
TEST_F(Hits, AnEndingExplosionRespawnsTwiceAndDraws) {
  meteor[0][Meteor::kX] = 300.0f;
  meteor[0][Meteor::kY] = 200.0f;
  farg[0] = 12;
  kill = 2;
  kill_meteor(0);
  kill = 0;
  svart = 10;
  blow[0][2][1] =
      static_cast<std::int16_t>(blow[0][Blow::kState][Blow::kStartRow] + 30);  // the next step ends it
  ballh = 0.0f;
  cls(0);
  const std::uint32_t seed = 3;
  srand(seed);
  meteorer();
  EXPECT_EQ(blow[0][Blow::kState][Blow::kActive], 0);
  // Replay: eight drift draws, a first spawn of four, then the second spawn.
  srand(seed);
  for (int n = 0; n < 9; ++n) rand();
  const float first_angle = static_cast<float>(random(360));
  rand();
  rand();
  const float kind = static_cast<float>(std::min(random(6), 3));
  const float angle = static_cast<float>(random(360));
  const float radius = static_cast<float>(random(100) + 1);
  EXPECT_EQ(meteor[0][Meteor::kAngle], angle);
  EXPECT_EQ(stor[0], 1.04f);
  EXPECT_EQ(meteor[0][Meteor::kRadius], flown(radius, 1.0f));
  EXPECT_EQ(meteor[0][Meteor::kKind], kind);
  EXPECT_NE(angle, first_angle) << "pick a seed whose two spawns differ";
  // Drawn where it now flies.
  const int x = static_cast<int>(meteor[0][Meteor::kX]);
  const int y = static_cast<int>(meteor[0][Meteor::kY]);
  int near = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -6; dx <= 6; ++dx) near += px(x + dx, y + dy) != 0;
  EXPECT_GT(near, 0);
}

// ---- Attacker fire ----------------------------------------------------------

TEST_F(Hits, FiresOnlyAboveSizeThreeAndInPlay) {
  const std::uint32_t seed = first_seed([](std::uint32_t s) {
    srand(s);
    return random(30) != 0;
  });
  struct Case {
    float size;
    std::int16_t kill;
    bool fires;
  };
  const Case cases[] = {
      {3.0f, 0, false},
      {std::nextafter(3.0f, 4.0f), 0, true},
      {3.04f, 0, true},
      {5.0f, 2, false},
  };
  for (const Case& c : cases) {
    cls(0);
    kill = c.kill;
    object(0, 0.0f, 12, 300.0f, 200.0f, c.size);
    meteor[0][Meteor::kRadius] = 50.0f;
    srand(seed);
    attacker_fire(0);
    EXPECT_EQ(meteor[0][Meteor::kRadius], c.fires ? static_cast<float>(50.0 + c.size) : 50.0f) << c.size;
    EXPECT_EQ(px(0, 16), c.fires ? 7 : 0) << c.size;
    EXPECT_EQ(liv, 3);
  }
}

// Fifty frames of flight from size 1.0 give 2.999998: no fire; the 51st frame
// (size 3.04) fires and pushes the attacker outward by its size.
TEST_F(Hits, TheFirstShotComesInTheFiftyFirstFrame) {
  flying(0, 0.0f, 12, 0.0f, 20.0f, 1.0f);
  for (int frame = 1; frame <= 51; ++frame) {
    const float size = stor[0];
    const float radius = meteor[0][Meteor::kRadius];
    meteorer();
    ASSERT_EQ(stor[0], grown(size));
    const float expected = frame <= 50
                               ? flown(radius, size)
                               : static_cast<float>(static_cast<double>(grown(size)) + flown(radius, size));
    ASSERT_EQ(meteor[0][Meteor::kRadius], expected) << "frame " << frame;
    if (frame == 50) {
      EXPECT_EQ(stor[0], 2.999998f);
    }
  }
}

// One firing: the frame grey and white, a white muzzle ellipse whose radii
// come from the second (vertical) and third (horizontal) draws, a white line
// of half-length size, and the jump outward.
TEST_F(Hits, WhatAFiringDraws) {
  const std::uint32_t seed = first_seed([](std::uint32_t s) {
    srand(s);
    const int j = random(30);
    const int b = random(2);
    const int a = random(2);
    return j != 0 && a == 1 && b == 0;
  });
  object(0, 0.0f, 12, 300.7f, 200.6f, 3.5f);
  meteor[0][Meteor::kRadius] = 80.0f;
  srand(seed);
  attacker_fire(0);
  // The muzzle: the ellipse of radii 2, 1 and the line of x 297..304, at y 200.
  // clang-format off
  const Picture muzzle = {
      "0000000000",
      "000fff0000",
      "0ffffffff0",
      "000fff0000",
      "0000000000",
  };
  // clang-format on
  EXPECT_EQ(picture(296, 198, 10, 5), muzzle);
  // The frame: the outlines of (0, 16)-(639, 479) and (2, 18)-(637, 477) in
  // grey, (1, 17)-(638, 478) between them in white; black everywhere else.
  const auto on_outline = [](int x, int y, int inset) {
    const int l = inset, t = 16 + inset, r = 639 - inset, b = 479 - inset;
    return ((x == l || x == r) && y >= t && y <= b) || ((y == t || y == b) && x >= l && x <= r);
  };
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (x >= 296 && x < 306 && y >= 198 && y < 203) continue;
      const int want = on_outline(x, y, 1) ? 15 : on_outline(x, y, 0) || on_outline(x, y, 2) ? 7 : 0;
      if (px(x, y) != want && wrong++ < 5)
        ADD_FAILURE() << x << "," << y << " is " << px(x, y) << ", not " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(meteor[0][Meteor::kRadius], 83.5f);
  // Three draws, no more.
  const int next = rand();
  srand(seed);
  rand();
  rand();
  rand();
  EXPECT_EQ(rand(), next);
}

// An attacker drawn below level 20 makes the shot live at the end of the
// frame, whatever the player did; from level 20 on it does not.
TEST_F(Hits, AnAttackerForcesTheShotBelowLevelTwenty) {
  struct Case {
    std::int16_t level;
    bool attacker;
    std::int16_t skott_after;
  };
  const Case cases[] = {{2, true, 3}, {19, true, 3}, {20, true, 0}, {25, true, 0}, {2, false, 0}};
  for (const Case& c : cases) {
    std::memset(stor, 0, sizeof stor);
    level = c.level;
    skott = 0;
    flying(0, c.attacker ? 0.0f : 2.0f, c.attacker ? 12 : 13, 3.0f, 60.0f, 1.0f);
    meteorer();
    EXPECT_EQ(skott, c.skott_after) << "level " << c.level;
  }
}

// ... and so, below level 20, a blue saucer under the sight is shot without a
// key being pressed.
TEST_F(Hits, TheForcedShotHitsABlueSaucer) {
  for (std::int16_t lv : {std::int16_t{19}, std::int16_t{20}}) {
    std::memset(stor, 0, sizeof stor);
    std::memset(blow, 0, sizeof blow);
    poang = 0.0f;
    liv = 3;
    level = lv;
    skott = 0;
    flying(0, 0.0f, 12, 3.0f, 60.0f, 1.0f);
    flying(1, 1.0f, 9, 0.0f, 100.0f, 1.0f);
    shipx = meteor[1][Meteor::kX];
    shipy = meteor[1][Meteor::kY];
    meteorer();
    meteorer();
    EXPECT_EQ(poang, lv < 20 ? -40.0f : 0.0f) << "level " << lv;
    EXPECT_EQ(liv, lv < 20 ? 2 : 3) << "level " << lv;
  }
}

// The first attacker that hits the player ends the fire for the rest of the
// frame: one ship lost, the second attacker not pushed outward.
TEST_F(Hits, AtMostOneShipAFrame) {
  auto frame = [this](std::uint32_t seed, bool second) {
    std::memset(stor, 0, sizeof stor);
    cls(0);
    liv = 3;
    kill = 0;
    hast = -2.0f;
    flying(0, 0.0f, 12, 0.0f, 60.0f, 4.0f);
    if (second) flying(1, 0.0f, 12, 2.0f, 60.0f, 4.0f);
    srand(seed);
    meteorer();
  };
  // A seed for which the first attacker hits.
  const std::uint32_t seed = first_seed([&](std::uint32_t s) {
    frame(s, false);
    return kill == 2;
  });
  frame(seed, true);
  EXPECT_EQ(liv, 2);
  EXPECT_EQ(kill, 2);
  EXPECT_EQ(meteor[1][Meteor::kRadius], flown(60.0f, 4.0f)) << "the second attacker did not fire";
  EXPECT_EQ(meteor[0][Meteor::kRadius],
            static_cast<float>(static_cast<double>(grown(4.0f)) + flown(60.0f, 4.0f)));
}

// Shooting a blue saucer and being hit by an attacker in one frame costs two
// ships.
TEST_F(Hits, BlueSaucerAndAttackerInOneFrame) {
  auto frame = [this](std::uint32_t seed) {
    std::memset(stor, 0, sizeof stor);
    std::memset(blow, 0, sizeof blow);
    liv = 3;
    kill = 0;
    poang = 0.0f;
    hast = -2.0f;
    flying(0, 2.0f, 9, 0.0f, 100.0f, 1.0f);
    flying(1, 0.0f, 12, 2.0f, 60.0f, 4.0f);
    shipx = meteor[0][Meteor::kX];
    shipy = meteor[0][Meteor::kY];
    skott = 2;
    srand(seed);
    meteorer();
  };
  const std::uint32_t seed = first_seed([&](std::uint32_t s) {
    frame(s);
    return kill == 2;
  });
  frame(seed);
  EXPECT_EQ(liv, 1);
  EXPECT_EQ(poang, -40.0f);
  EXPECT_EQ(hast, -62.0f);
}

// Records every wait and the colour the screen shows during it.
class WaitLog : public plat::HeadlessBackend::Listener {
 public:
  void on_wait(unsigned ms) override { waits.emplace_back(ms, plat::screen().at(320, 300)); }
  void on_polled(bool) override {}
  std::vector<std::pair<unsigned, int>> waits;
};

// A hit on the player: the screen flashes blue, light blue, white, light
// blue, blue for 100 ms each (half a second, no frame end), goes black, gets
// the status line and the warning, and a ship is lost.
TEST_F(Hits, TheHitFlash) {
  const std::uint32_t seed = first_seed([](std::uint32_t s) {
    srand(s);
    return random(30) == 0;
  });
  WaitLog log;
  plat::HeadlessBackend backend(640, 480, 1, &log);
  plat::set_backend(&backend);
  cls(5);
  liv = 3;
  hast = -2.0f;
  object(0, 0.0f, 12, 300.0f, 200.0f, 3.5f);
  srand(seed);
  const std::int64_t t0 = backend.now_us();
  attacker_fire(0);
  EXPECT_EQ(backend.now_us() - t0, 500000);
  const std::vector<std::pair<unsigned, int>> flashes = {{100, 1}, {100, 9}, {100, 15}, {100, 9}, {100, 1}};
  EXPECT_EQ(log.waits, flashes);
  EXPECT_EQ(liv, 2);
  EXPECT_EQ(kill, 2);
  EXPECT_EQ(hast, -62.0f);
  // Black but for the status line (frame, icons, text) and the warning.
  plat::Surface ref = blank();
  plat::draw_text(ref, 319, 289, "Shoot Down the Enemy! (Red Ships)", 15, plat::kCenterText,
                  plat::kCenterText);
  for (int y = 19; y < 477; ++y)
    for (int x = 3; x < 637; ++x) ASSERT_EQ(px(x, y), ref.at(x, y)) << x << "," << y;
  EXPECT_EQ(px(0, 16), 1);
  EXPECT_EQ(px(1, 17), 9);
}

}  // namespace
}  // namespace kalvex
