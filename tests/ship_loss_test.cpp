#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/ship_loss.h"
#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/draw/raster.h"
#include "platform/seam/backend.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
#include "player/input.h"
#include "support/game_fixture.h"
#include "support/trace.h"

namespace kalvex {
namespace {

using testing::GameTest;

// ---- Direct calls -----------------------------------------------------------

class ShipLossCalls : public GameTest {};

TEST_F(ShipLossCalls, KillShipTakesAShipAndShutsTheGateWhileOneIsLeft) {
  struct Case {
    std::int16_t liv;
    float hast;
    std::int16_t liv_after;
    float hast_after;
  };
  const Case cases[] = {
      {3, -1.6f, 2, static_cast<float>(-1.6f - 60.0)},
      {1, 10.0f, 0, -50.0f},
      {0, -2.0f, -1, -2.0f},   // the last ship: the gate is left alone
      {-1, -2.0f, -2, -2.0f},  // a blue saucer already took the last one this frame
  };
  for (const Case& c : cases) {
    liv = c.liv;
    hast = c.hast;
    kill = 0;
    kill_ship();
    EXPECT_EQ(liv, c.liv_after) << c.liv;
    EXPECT_EQ(hast, c.hast_after) << c.liv;
    EXPECT_EQ(kill, 2) << c.liv;
  }
}

// Every slot, in play or not, gets a fresh object; positions and explosions
// stay as they were, and the status line is drawn.
TEST_F(ShipLossCalls, RitaKillRespawnsEverySlot) {
  level = 2;
  liv = 2;
  kill = 2;
  svart = 10;
  for (int i = 0; i < kSlots; ++i) {
    meteor[i][Meteor::kX] = 10.0f * static_cast<float>(i);
    meteor[i][Meteor::kY] = 504.0f;
    meteor[i][Meteor::kKind] = 0.0f;
    meteor[i][Meteor::kAngle] = 0.5f;
    meteor[i][Meteor::kRadius] = 689.0f;
    stor[i] = i % 2 ? 0.0f : 4.2f;
    farg[i] = 12;
  }
  meteor[3][Meteor::kX] = 300.0f;
  meteor[3][Meteor::kY] = 200.0f;
  kill = 2;
  kill_meteor(3);
  kill = 2;
  std::int16_t before[kSlots][6][2];
  std::memcpy(before, blow, sizeof blow);
  srand(4);
  rita_kill();
  EXPECT_EQ(start, 1);
  EXPECT_EQ(kill, 0);
  for (int i = 0; i < kSlots; ++i) {
    EXPECT_EQ(stor[i], 1.0f) << i;
    EXPECT_EQ(meteor[i][Meteor::kX], i == 3 ? 300.0f : 10.0f * static_cast<float>(i)) << i;
    EXPECT_EQ(meteor[i][Meteor::kY], 504.0f) << i;
    const float r = meteor[i][Meteor::kRadius], a = meteor[i][Meteor::kAngle], k = meteor[i][Meteor::kKind];
    EXPECT_TRUE(r >= 1 && r <= 100 && r == std::floor(r)) << i << " radius " << r;
    EXPECT_TRUE(a >= 0 && a <= 359 && a == std::floor(a)) << i << " angle " << a;
    EXPECT_TRUE(k == 0 || k == 1 || k == 2 || k == 3) << i;
  }
  EXPECT_EQ(std::memcmp(before, blow, sizeof blow), 0) << "explosions carry on";
  EXPECT_EQ(blow[3][Blow::kState][Blow::kActive], 1);
  EXPECT_EQ(px(0, 16), 1) << "status line drawn";
}

// ---- Whole games, in process --------------------------------------------------

struct Snapshot {
  std::int16_t liv, kill, start, level, skott;
  float hast, levelrakn, poang, shipx, shipy;
  float meteor[kSlots][Meteor::kFields];
  float stor[kSlots];
  std::int16_t blow[kSlots][Blow::kPairs][2];
};

// Runs the game's own driver on a headless screen: counts frames (each 40 ms
// wait), records the state at every frame end, types the given keys and runs
// the given hook after frame F's record, and ends the run after `frames`.
class Game : public plat::HeadlessBackend::Listener {
 public:
  explicit Game(std::uint32_t seed) : backend_(640, 480, seed, this) {}

  std::map<int, std::vector<plat::Keystroke>> keys;
  std::map<int, std::function<void()>> hooks;
  std::vector<Snapshot> frames;  // frames[F - 1] is frame F

  void run(int frames_to_run) {
    limit_ = frames_to_run;
    plat::set_backend(&backend_);
    try {
      kalvex::main();
    } catch (const plat::RunEnded&) {
    }
  }
  const Snapshot& at(int frame) const { return frames.at(static_cast<std::size_t>(frame - 1)); }
  // The first frame from `from` on for which pred holds, or 0.
  int find(int from, const std::function<bool(const Snapshot&)>& pred) const {
    for (int f = from; f <= static_cast<int>(frames.size()); ++f)
      if (pred(at(f))) return f;
    return 0;
  }

  void on_wait(unsigned ms) override {
    if (ms != 40) return;
    Snapshot s{liv, kill, start, level, skott, hast, levelrakn, poang, shipx, shipy, {}, {}, {}};
    std::memcpy(s.meteor, meteor, sizeof meteor);
    std::memcpy(s.stor, stor, sizeof stor);
    std::memcpy(s.blow, blow, sizeof blow);
    frames.push_back(s);
    const int f = static_cast<int>(frames.size());
    if (auto h = hooks.find(f); h != hooks.end()) h->second();
    if (auto k = keys.find(f); k != keys.end())
      for (const auto& key : k->second) plat::keys().push(key);
    if (f >= limit_) throw plat::RunEnded{0};
  }
  void on_polled(bool) override {}

 private:
  plat::HeadlessBackend backend_;
  int limit_ = 0;
};

// In the game of seed 1 with no keys but the one that starts it, the first
// ship is lost in frame 357 with the gate open (hast -1.6).
constexpr int kLossFrame = 357;

class ShipLoss : public GameTest {
 protected:
  Game game{1};
  void SetUp() override {
    GameTest::SetUp();
    game.keys[151] = {plat::Keystroke::character(' ')};
  }
};

// Late in a long game hast is high enough that the loss leaves the gate open:
// the level counter runs on through the Be-Ready phase. hast is set after the
// level-up of frame 302; until the loss the game is the same either way.
TEST_F(ShipLoss, AHighGateValueKeepsTheGateOpen) {
  struct Case {
    float hast;  // set at the end of frame 320; 0: left alone
    bool open;
  };
  const Case cases[] = {{0.0f, false}, {57.0f, false}, {std::nextafter(57.0f, 60.0f), true}, {58.0f, true}};
  for (const Case& c : cases) {
    cold_start();
    plat::keys().clear();
    Game g(1);
    g.keys[151] = {plat::Keystroke::character(' ')};
    if (c.hast != 0.0f) g.hooks[320] = [h = c.hast] { hast = h; };
    g.run(kLossFrame + 31);
    const int n = g.find(181, [](const Snapshot& s) { return s.kill == 2; });
    ASSERT_EQ(n, kLossFrame) << c.hast;
    const float held = g.at(n).levelrakn;
    for (int k = 1; k <= 29; ++k) {
      const float expected = c.open ? held + 0.5f * static_cast<float>(k) : held;
      ASSERT_EQ(g.at(n + k).levelrakn, expected) << "hast " << c.hast << " frame n+" << k;
    }
    EXPECT_EQ(g.at(n + 30).levelrakn, g.at(n + 29).levelrakn + 0.5f);
  }
}

// Spending the last ship on a blue saucer ends the play phase after that
// frame: the game-over screen follows, with the negative score on its status
// line.
TEST_F(ShipLoss, ABlueSaucerTakesTheLastShip) {
  game.hooks[250] = [] {
    liv = 0;
    meteor[0][Meteor::kX] = shipx;
    meteor[0][Meteor::kY] = shipy;
    meteor[0][Meteor::kKind] = 1.0f;
    farg[0] = 9;
    stor[0] = 1.0f;
    blow[0][Blow::kState][Blow::kActive] = 0;
    skott = 2;
  };
  game.run(260);
  ASSERT_EQ(game.at(250).start, 0) << "an action frame";
  EXPECT_EQ(game.at(250).poang, 0.0f);
  EXPECT_EQ(game.at(251).liv, -1);
  EXPECT_EQ(game.at(251).poang, -40.0f);
  EXPECT_EQ(game.at(251).kill, 0) << "no ship loss, no restart";
  EXPECT_EQ(game.at(252).kill, 3) << "game over";
  EXPECT_EQ(game.at(252).liv, 0);
  EXPECT_EQ(game.at(252).level, 5);
  const std::string text = "  Score:   -40    ***KALVEX***      Level:  2  ";
  plat::Surface ref;
  ref.resize(640, 480);
  for (std::size_t k = 0; k < text.size(); ++k)
    plat::draw_cell(ref, 17 + static_cast<int>(k), 0, static_cast<unsigned char>(text[k]), 15, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 136; x < 136 + 8 * static_cast<int>(text.size()); ++x)
      ASSERT_EQ(px(x, y), ref.at(x, y)) << x << "," << y;
}

// ---- Whole games, headless ----------------------------------------------------

// The frames of a ship loss in the game of seed 1: the hit in frame n, the
// restart in n + 1, Be-Ready frames to n + 29, action again in n + 30.
TEST(ShipLossRun, FrameByFrame) {
  const auto run = test::run_headless({"--seed", "1", "--frames", "400"}, "151 space\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 400u);
  auto at = [&](int f) -> const test::Json& { return run.frames[static_cast<std::size_t>(f - 1)]; };
  int n = 0;
  for (int f = 181; f <= 400 && n == 0; ++f)
    if (at(f)["kill"].i() == 2) n = f;
  ASSERT_EQ(n, kLossFrame);

  // Frame n: the hit. The flash's waits are not frame ends.
  EXPECT_EQ(at(n)["tick"].i(), n);
  EXPECT_EQ(at(n - 1)["liv"].i(), 3);
  EXPECT_EQ(at(n)["liv"].i(), 2);
  EXPECT_EQ(at(n)["start"].i(), 0);
  const float hast_before = at(n - 1)["hast"].f();
  const float hast_shut = static_cast<float>(hast_before - 60.0);
  EXPECT_EQ(at(n)["hast"].f(), hast_shut);

  // Frame n + 1: every slot freshly spawned, Be-Ready begins.
  const auto& r = at(n + 1);
  EXPECT_EQ(r["kill"].i(), 0);
  EXPECT_EQ(r["start"].i(), 2);
  EXPECT_EQ(r["liv"].i(), 2);
  for (int i = 0; i < kSlots; ++i) {
    EXPECT_EQ(r["stor"][i].f(), 1.0f) << i;
    const float radius = r["meteor"][i][Meteor::kRadius].f();
    EXPECT_TRUE(radius >= 1 && radius <= 100 && radius == std::floor(radius)) << i << ": " << radius;
    const float angle = r["meteor"][i][Meteor::kAngle].f();
    EXPECT_TRUE(angle >= 0 && angle <= 359 && angle == std::floor(angle)) << i << ": " << angle;
  }

  // Frames n + 1 .. n + 29: Be-Ready with the gate shut; nothing flies.
  const float counter = at(n)["levelrakn"].f();
  for (int k = 1; k <= 29; ++k) {
    const auto& t = at(n + k);
    EXPECT_EQ(t["start"].i(), k == 29 ? 0 : k + 1) << "n+" << k;
    EXPECT_EQ(t["levelrakn"].f(), counter) << "n+" << k;
    EXPECT_EQ(t["hast"].f(), k == 29 ? static_cast<float>(hast_shut + 60.0) : hast_shut) << "n+" << k;
    EXPECT_EQ(t["shipx"].f(), 319.0f);
    EXPECT_EQ(t["shipy"].f(), 239.0f);
    for (int i = 0; i < kSlots; ++i)
      ASSERT_EQ(t["meteor"][i][Meteor::kRadius].f(), r["meteor"][i][Meteor::kRadius].f()) << "n+" << k;
  }

  // Frame n + 30: the action resumes.
  const auto& a = at(n + 30);
  EXPECT_EQ(a["start"].i(), 0);
  EXPECT_EQ(a["levelrakn"].f(), counter + 0.5f);
  EXPECT_GT(a["stor"][0].f(), 1.0f);
}

// The last ship lost: liv -1, hast unchanged, and the game-over screen comes
// next, with no restart and no Be-Ready phase.
TEST(ShipLossRun, TheLastShipEndsThePlay) {
  const auto run = test::run_headless({"--seed", "1", "--frames", "900"}, "151 space\n");
  ASSERT_EQ(run.status, 0) << run.err;
  auto at = [&](int f) -> const test::Json& { return run.frames[static_cast<std::size_t>(f - 1)]; };
  int n = 0;
  for (int f = 181; f <= static_cast<int>(run.frames.size()) && n == 0; ++f)
    if (at(f)["liv"].i() < 0) n = f;
  ASSERT_GT(n, 0) << "the game of seed 1 ends within the run";
  EXPECT_EQ(at(n)["liv"].i(), -1);
  EXPECT_EQ(at(n)["kill"].i(), 2);
  EXPECT_EQ(at(n)["hast"].f(), at(n - 1)["hast"].f());
  for (int f = n + 1; f <= n + 40; ++f) {
    const auto& t = at(f);
    EXPECT_EQ(t["kill"].i(), 3) << f;
    EXPECT_EQ(t["liv"].i(), 0) << f;
    EXPECT_EQ(t["start"].i(), 0) << f;
    for (int i = 0; i < kSlots; ++i) {
      ASSERT_EQ(t["stor"][i].f(), at(n)["stor"][i].f()) << "no respawn, frame " << f;
      ASSERT_EQ(t["meteor"][i][Meteor::kRadius].f(), at(n)["meteor"][i][Meteor::kRadius].f())
          << "no respawn, frame " << f;
    }
  }
}

}  // namespace
}  // namespace kalvex
