// A fixture for tests that call the game's procedures directly: a headless
// screen of the chosen size, every game global back at zero, the keyboard
// empty and the drawing state as graphics start-up leaves it (plus the
// centred text the game sets).
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "platform/ticker.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex::testing {

// Every global of the game back at its program-start value of zero.
inline void zero_game_state() {
  ch = 0;
  c = 0;
  liv = kill = start = level = svart = 0;
  hast = levelrakn = poang = 0.0f;
  shipx = shipy = 0.0f;
  skott = 0;
  ballx = bally = ballh = 0.0f;
  ballhv = 0;
  std::memset(star, 0, sizeof star);
  std::memset(meteor, 0, sizeof meteor);
  std::memset(farg, 0, sizeof farg);
  std::memset(stor, 0, sizeof stor);
  std::memset(blow, 0, sizeof blow);
}

class GameTest : public ::testing::Test {
 protected:
  // `listener` (kept, not used before SetUp) hears the backend's waits and
  // polls.
  explicit GameTest(int height = 480, plat::HeadlessBackend::Listener* listener = nullptr)
      : backend_(640, height, 1, listener) {}

  void SetUp() override { reset_game(); }
  void TearDown() override { plat::set_backend(nullptr); }

  // Back to a blank screen and zeroed globals; tests of several cases call it
  // between them.
  void reset_game() {
    plat::set_backend(&backend_);
    grafik();
    settextjustify(1, 1);
    zero_game_state();
    plat::keys().clear();
    plat::ticker().reset();
    srand(1);
  }

  plat::Surface& screen() { return plat::screen(); }
  int px(int x, int y) { return screen().at(x, y); }
  // Pixels that are not colour 0.
  int lit() {
    int n = 0;
    for (auto p : screen().px) n += p != 0;
    return n;
  }

  plat::HeadlessBackend backend_;
};

}  // namespace kalvex::testing
