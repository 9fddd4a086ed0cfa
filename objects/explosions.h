// Explosions: five particles drifting apart for 30 frames.
#pragma once

#include <cstdint>

#include "objects/spawn.h"

namespace kalvex {

// The pairs of an explosion row: blow[i][k] for k below Blow::kParticles is
// particle k's x, y; blow[i][Blow::kState] holds the start row
// (blow[i][Blow::kState][Blow::kStartRow]) and the active flag
// (blow[i][Blow::kState][Blow::kActive]).
struct Blow {
  enum Pair : int { kParticles = 5, kState = 5, kPairs = 6 };
  enum Value : int { kStartRow = 0, kActive = 1 };
};

extern std::int16_t blow[kSlots][Blow::kPairs][2];

void kill_meteor(int i);     // start the explosion of slot i
void blow_meteor(int i);     // one frame of it
void nollstall_blow(int i);  // end it and respawn the slot

}  // namespace kalvex
