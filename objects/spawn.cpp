// The twenty object slots and their spawning.

#include "objects/spawn.h"

#include "game/state.h"
#include "platform/console.h"

namespace kalvex {

float meteor[kSlots][5] = {};
std::int16_t farg[kSlots] = {};
float stor[kSlots] = {};

namespace {

// Saucer colours by the colour draw: the first row whose limit holds.
std::int16_t saucer_colour(float draw) {
  if (draw < 2) return 10;   // light green
  if (draw == 2) return 11;  // light cyan
  if (draw == 3) return 13;  // light magenta
  if (draw == 4) return 12;  // light red
  return 9;                  // light blue
}

}  // namespace

// A new kind, colour, polar start and size; four draws, always, in this
// order. x and y keep the old object's last position, where the object loop
// still has to erase it.
void nollstall(int i) {
  meteor[i][2] = static_cast<float>(random(6));
  meteor[i][3] = static_cast<float>(random(360));
  meteor[i][4] = static_cast<float>(random(100) + 1);
  if (meteor[i][2] > 3) meteor[i][2] = 3;
  const auto draw = static_cast<float>(random(svart) + 1);
  farg[i] = saucer_colour(draw);
  if (meteor[i][2] == 0) farg[i] = 12;  // every attacker is light red
  if (meteor[i][2] == 3) farg[i] = 14;  // every meteor yellow
  stor[i] = 1.0f;
}

}  // namespace kalvex
