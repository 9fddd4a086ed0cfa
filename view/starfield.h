// The 200-star field streaming out of the vanishing point.
#pragma once

namespace kalvex {

inline constexpr int kStars = 200;
// The fields of a star row: star[i][Star::kX] and so on.
struct Star {
  enum Field : int { kX, kY, kAge, kRadius, kAngle, kFields };
};
// Row i: x, y, age, radius and angle about the vanishing point.
extern float star[kStars][Star::kFields];

void nollstall_star_init(int i);  // spawn star i afresh
void stars();                     // one frame of the whole field

}  // namespace kalvex
