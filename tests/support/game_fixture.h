// A fixture for tests that call the game's procedures directly: a headless
// screen of the chosen size, every game global back at zero, the keyboard
// empty and the drawing state as graphics start-up leaves it (plus the
// centred text the game sets).
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "game/cold_start.h"
#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
#include "platform/seam/ticker.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex::testing {

class GameTest : public ::testing::Test {
 protected:
  // `listener` (kept, not used before SetUp) hears the backend's waits and
  // polls.
  explicit GameTest(int height = 480, plat::HeadlessBackend::Listener* listener = nullptr)
      : backend_(640, height, 1, listener) {}

  void SetUp() override { reset_game(); }
  // The game changes the program's globals (its tables, the keyboard's
  // repeat rate): they are put back, so that a later suite in the same
  // process starts from the program's start state.
  void TearDown() override {
    cold_start();
    plat::keys().clear();
    plat::ticker().reset();
    plat::set_backend(nullptr);
  }

  // Back to a blank screen and zeroed globals; tests of several cases call it
  // between them.
  void reset_game() {
    plat::set_backend(&backend_);
    grafik();
    settextjustify(1, 1);
    cold_start();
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
