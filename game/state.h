// Game state and the main loop: the ten game-state globals, the phases and
// the order of the steps in every frame.
#pragma once

#include <cstdint>

namespace kalvex {

extern std::int16_t ch;     // code of the last key taken as a command; 48 ends play
extern char c;              // the answer at the play-again prompt
extern std::int16_t liv;    // ships in reserve; play ends below 0
extern std::int16_t kill;   // 0 play, 1 intro, 2 ship just lost, 3 game over
extern std::int16_t start;  // Be-Ready frame counter, 0 outside it
extern std::int16_t level;  // level number; -1 on the closing screen
extern std::int16_t svart;  // range of a spawn's colour draw
extern float hast;          // level gate: progress only while above -3.0
extern float levelrakn;     // level progress counter, kept across games
extern float poang;         // score

// The game's driver: start-up, intro, then games until the player declines
// another; returns after the closing screen.
void main();

}  // namespace kalvex
