// The vanishing point and the swirl: a slow triangle wave that turns the
// stars and the objects one way and then the other.

#include "view/swirl.h"

namespace kalvex {

float ballx = 0.0f;
float bally = 0.0f;
float ballh = 0.0f;
std::int16_t ballhv = 0;

// One step. The limits are tested on the value before the step and strictly,
// so a value that has just crossed one stays a frame and turns on the next
// call; the 32-bit store is what puts the turns at 2.0199988 and -2.0199986.
void ball() {
  if (ballh > 2) ballhv = 0;
  if (ballh < -2) ballhv = 1;
  if (ballhv == 1) ballh = static_cast<float>(ballh + 0.02);
  if (ballhv == 0) ballh = static_cast<float>(ballh - 0.02);
}

}  // namespace kalvex
