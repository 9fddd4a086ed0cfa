// Sine and cosine computed by the program itself, so that every build (the
// native programs and the WebAssembly one, whatever C library they link)
// gets the same bits for the same angle. Each result is the exact value
// rounded to the nearest double: the argument is reduced by pi/2 and the
// series are summed in double-double arithmetic, about 100 bits, which
// decides the last bit. Only IEEE double operations are used, each rounded
// to nearest, so the results do not depend on the compiler or the machine.
#pragma once

namespace kalvex::trig {

double sin(double x);
double cos(double x);

// The same values always by the slow series, without the fast path and its
// rounding test; for the tests that check the fast path.
double sin_by_series(double x);
double cos_by_series(double x);

}  // namespace kalvex::trig
