// The steps of the object loop that decide hits: the shot against an object,
// scoring by colour, and an attacker's fire at the player.
#pragma once

namespace kalvex {

// Slot i under the sight while the shot is live: erase it, score it by its
// colour and start its explosion.
void hit_test(int i);

// The attacker in slot i, just drawn, fires if it has grown past size 3 and
// the player is in play.
void attacker_fire(int i);

}  // namespace kalvex
