/*
 * Defines the globals shared by the phases, scoring and object loop, all initially zero.
 */
#include "game/state.h"

namespace kalvex {

std::int16_t ch = 0;
char c = 0;
std::int16_t liv = 0;
std::int16_t kill = 0;
std::int16_t start = 0;
std::int16_t level = 0;
std::int16_t svart = 0;
float hast = 0.0f;
float levelrakn = 0.0f;
float poang = 0.0f;

}  // namespace kalvex
