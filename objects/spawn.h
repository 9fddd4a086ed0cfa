// The twenty object slots and their spawning.
#pragma once

#include <cstdint>

namespace kalvex {

inline constexpr int kSlots = 20;

// The fields of an object row: meteor[i][Meteor::kX] and so on.
struct Meteor {
  enum Field : int { kX, kY, kKind, kAngle, kRadius, kFields };
};
// The kinds, as meteor[i][Meteor::kKind] holds them.
inline constexpr int kAttacker = 0;
inline constexpr int kDarkSaucer = 1;
inline constexpr int kBrightSaucer = 2;
inline constexpr int kMeteor = 3;

// Row i: x, y, kind, angle (radians) and radius about the vanishing point.
extern float meteor[kSlots][Meteor::kFields];
extern std::int16_t farg[kSlots];  // colour, 9..14
extern float stor[kSlots];         // size; 0.0 while the slot explodes

void nollstall(int i);  // give slot i a new object

}  // namespace kalvex
