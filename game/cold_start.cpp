/*
 * Puts the globals that outlive a run back to zero, then resets the console.
 */
#include "game/cold_start.h"

#include <cstring>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex {

void cold_start() {
  ch = 0;
  c = 0;
  liv = kill = start = level = svart = 0;
  // game_reset() leaves levelrakn alone, so a leftover count would raise the level early in the
  // next run.
  hast = levelrakn = poang = 0.0f;
  shipx = shipy = 0.0f;
  skott = 0;
  ballx = bally = ballh = 0.0f;
  ballhv = 0;
  // sizeof spans the whole table only while these are arrays, not pointers.
  std::memset(star, 0, sizeof star);
  std::memset(meteor, 0, sizeof meteor);
  std::memset(farg, 0, sizeof farg);
  std::memset(stor, 0, sizeof stor);
  std::memset(blow, 0, sizeof blow);
  reset_console();
}

}  // namespace kalvex
