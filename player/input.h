// The player's step: keys, pause, sight movement and fire.
#pragma once

#include <cstdint>

namespace kalvex {

extern float shipx;  // centre of the sight, screen pixels
extern float shipy;
extern std::int16_t skott;  // shot: 0 ready, 1 fired, 2..10 live

void game_on();

}  // namespace kalvex
