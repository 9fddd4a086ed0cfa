// Sine and cosine by exact integer arithmetic, as references for the game's
// own: the argument is reduced by a 224-bit pi/2 and the series summed in
// fixed point with 192 fraction bits, then rounded once to the nearest
// double. No floating-point operation decides a bit, so the reference is
// the same with every compiler and C library.
#pragma once

namespace kalvex::testing {

// x must be finite with |x| < 2^20.
double exact_sin(double x);
double exact_cos(double x);

}  // namespace kalvex::testing
