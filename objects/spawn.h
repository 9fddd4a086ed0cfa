// The twenty object slots and their spawning.
#pragma once

#include <cstdint>

namespace kalvex {

inline constexpr int kSlots = 20;
// Row i: x, y, kind (0 attacker, 1 dark saucer, 2 bright saucer, 3 meteor),
// angle, radius.
extern float meteor[kSlots][5];
extern std::int16_t farg[kSlots];  // colour, 9..14
extern float stor[kSlots];         // size; 0.0 while the slot explodes

void nollstall(int i);  // give slot i a new object

}  // namespace kalvex
