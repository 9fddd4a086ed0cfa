// Every global of the game back at its program-start value of zero, for
// in-process runs one after another (tests, fuzzing).
#pragma once

#include <cstring>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex::testing {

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

}  // namespace kalvex::testing
