// The twenty object slots and their spawning.

#include "objects/spawn.h"

#include "game/state.h"
#include "platform/dos/console.h"

namespace kalvex {

float meteor[kSlots][Meteor::kFields] = {};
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
  float* m = meteor[i];
  m[Meteor::kKind] = static_cast<float>(random(6));
  m[Meteor::kAngle] = static_cast<float>(random(360));
  m[Meteor::kRadius] = static_cast<float>(random(100) + 1);
  // Draws 3, 4 and 5 are all meteors: half the objects are.
  if (m[Meteor::kKind] > kMeteor) m[Meteor::kKind] = kMeteor;
  const auto draw = static_cast<float>(random(svart) + 1);
  farg[i] = saucer_colour(draw);
  if (m[Meteor::kKind] == kAttacker) farg[i] = 12;  // every attacker is light red
  if (m[Meteor::kKind] == kMeteor) farg[i] = 14;    // every meteor yellow
  stor[i] = 1.0f;
}

}  // namespace kalvex
