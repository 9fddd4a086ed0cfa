// Explosions: five particles drifting apart for 30 frames.
#pragma once

#include <cstdint>

namespace kalvex {

// blow[i][0..4] particle x, y; blow[i][5] start row, active flag.
extern std::int16_t blow[20][6][2];

void kill_meteor(int i);     // start the explosion of slot i
void blow_meteor(int i);     // one frame of it
void nollstall_blow(int i);  // end it and respawn the slot

}  // namespace kalvex
