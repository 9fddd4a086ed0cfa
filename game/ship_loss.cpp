// Ship loss and restart.

#include "game/ship_loss.h"

#include "game/screens.h"
#include "game/state.h"
#include "objects/spawn.h"

namespace kalvex {

// One ship less; while a ship is left, the level gate shuts for the Be-Ready
// phase that follows (its last frame opens it again).
void kill_ship() {
  liv = static_cast<std::int16_t>(liv - 1);
  kill = 2;
  if (liv > -1) hast = static_cast<float>(hast - 60.0);
}

// The frame after a loss: every slot gets a fresh object and a Be-Ready phase
// starts. Explosions under way carry on; the screen is not cleared here.
void rita_kill() {
  start = 1;
  kill = 0;
  for (int i = 0; i < kSlots; ++i) nollstall(i);
  ledtext();
}

}  // namespace kalvex
