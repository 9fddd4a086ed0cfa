// The 200-star field streaming out of the vanishing point.
#pragma once

namespace kalvex {

inline constexpr int kStars = 200;
// Row i: x, y, age, radius, angle.
extern float star[kStars][5];

void nollstall_star_init(int i);  // spawn star i afresh
void stars();                     // one frame of the whole field

}  // namespace kalvex
