// The vanishing point and the swirl value that turns stars and objects.
#pragma once

#include <cstdint>

namespace kalvex {

extern float ballx;  // vanishing point, the screen centre
extern float bally;
extern float ballh;          // swirl value, a triangle wave of about +-2.02
extern std::int16_t ballhv;  // 1 rising, 0 falling

void ball();  // one step of the swirl

}  // namespace kalvex
