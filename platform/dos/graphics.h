// The graphics operations the game draws with: a small graphics library over
// the indexed screen. Coordinates are 16-bit pixels, (0, 0) top left, y down.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "platform/draw/fill_patterns.h"
#include "platform/draw/raster.h"
#include "platform/seam/backend.h"

namespace kalvex {

// The truncation toward zero of a value known to be within int's range.
// In WebAssembly a conversion is dear (clang tests the range before it, the
// engine checks the result after it), a large part of the cost of a pixel at
// a floating-point position. There the value is truncated as a double and
// added to 2^52: the sum is exact, and its low 32 bits are the integer in
// two's complement (-0 gives 0).
inline int truncate_in_range(double d) {
#if defined(__wasm__)
  const double t = __builtin_trunc(d) + 0x1p52;
  std::uint64_t bits;
  __builtin_memcpy(&bits, &t, sizeof bits);
  return static_cast<int>(static_cast<std::uint32_t>(bits));
#else
  return static_cast<int>(d);
#endif
}

#if defined(__wasm__)
// Truncation toward zero, with 0 for NaN and the nearest end of int's range
// for a value beyond it: WebAssembly's saturating conversion, one
// instruction without a range test (every engine the build runs on has it).
// Only this function uses it; the build's other conversions stay as x86-64
// gives them.
[[gnu::target("nontrapping-fptoint")]] inline int truncate_saturated(double d) {
  return __builtin_wasm_trunc_saturate_s_i32_f64(d);
}
#endif

// A screen coordinate or radius. Floating-point values become 16-bit integers
// by truncation toward zero, as the game's arithmetic expects; a value beyond
// the 16-bit range is clamped to it (and a NaN becomes 0) instead of being
// undefined.
struct coord {
  std::int16_t v;
  constexpr coord(int i) : v(clamp_int(i)) {}  // NOLINT: implicit on purpose
  coord(double d) : v(clamp_double(d)) {}      // NOLINT: implicit on purpose
  constexpr operator int() const { return v; }

 private:
  static constexpr std::int16_t clamp_int(int i) {
    return static_cast<std::int16_t>(i < -32768 ? -32768 : (i > 32767 ? 32767 : i));
  }
  static std::int16_t clamp_double(double d) {
#if defined(__wasm__)
    // NaN gives 0, and a value beyond int's range an end of it, which the
    // clamp takes on to the 16-bit end: the same as below.
    return clamp_int(truncate_saturated(d));
#else
    // Selects rather than branches (every pixel of the starfield comes here);
    // a NaN fails both compares and becomes 0.
    const double lo = d > -32768.0 ? d : (d <= -32768.0 ? -32768.0 : 0.0);
    const double in = lo < 32767.0 ? lo : 32767.0;
    return static_cast<std::int16_t>(truncate_in_range(in));
#endif
  }
};

// Colour numbers.
enum : int {
  BLACK,
  BLUE,
  GREEN,
  CYAN,
  RED,
  MAGENTA,
  BROWN,
  LIGHTGRAY,
  DARKGRAY,
  LIGHTBLUE,
  LIGHTGREEN,
  LIGHTCYAN,
  LIGHTRED,
  LIGHTMAGENTA,
  YELLOW,
  WHITE
};

// The drawing state, as graphics start-up leaves it: white lines and text,
// solid white fill, text anchored at its top-left corner.
struct DrawState {
  int color = WHITE;
  int fill_pattern = SOLID_FILL;
  int fill_color = WHITE;
  int hjust = plat::kLeftText;
  int vjust = plat::kTopText;
};
// The drawing state as it stands, and put back (the port's snapshots).
DrawState draw_state();
void set_draw_state(const DrawState& d);

// Graphics start-up: opens the screen in its highest-resolution mode. When
// there is no display it prints the error, waits for one key and ends the
// program with status 1.
void grafik();
void closegraph();

// Inline: the sight and its markers ask for them hundreds of times a frame.
inline int getmaxx() { return plat::screen().width - 1; }
inline int getmaxy() { return plat::screen().height - 1; }

void setcolor(int color);
void setbkcolor(int color);
void setfillstyle(int pattern, int color);
void settextjustify(int horiz, int vert);

namespace detail {
// putpixel for coordinates its inline test leaves out: off the screen, or NaN.
void putpixel_converted(double x, double y, int color);
}  // namespace detail
// Inline: the starfield sets over a thousand single pixels a frame, at
// floating-point coordinates. A coordinate in (-1, size) truncates onto the
// screen, so the pixel is written without the clamp of coord; every other
// value (beyond the screen, or NaN, which becomes 0) takes the conversion
// as a coord. Integer arguments convert to double exactly.
inline void putpixel(double x, double y, int color) {
  plat::Surface& s = plat::screen();
#if defined(__x86_64__) || defined(_M_X64)
  // The truncating conversion gives the 64-bit integer of a value below 2^63
  // in size and 0x8000...0 for any other (and NaN), which the unsigned
  // compare puts off the screen; -1 < x < 0 becomes 0, as coord makes it.
  const auto ix = static_cast<std::uint64_t>(_mm_cvttsd_si64(_mm_set_sd(x)));
  const auto iy = static_cast<std::uint64_t>(_mm_cvttsd_si64(_mm_set_sd(y)));
  const auto w = static_cast<std::uint64_t>(s.width);
  if (ix < w && iy < static_cast<std::uint64_t>(s.height)) [[likely]] {
    s.write_at(iy * w + ix, iy, static_cast<std::uint8_t>(color & 15));
    return;
  }
#else
  if (x > -1.0 && x < s.width && y > -1.0 && y < s.height) {
    s.write(truncate_in_range(x), truncate_in_range(y), static_cast<std::uint8_t>(color & 15));
    return;
  }
#endif
  detail::putpixel_converted(x, y, color);
}
void line(coord x1, coord y1, coord x2, coord y2);
void rectangle(coord left, coord top, coord right, coord bottom);
void bar(coord left, coord top, coord right, coord bottom);
void ellipse(coord x, coord y, int stangle, int endangle, coord xr, coord yr);
void fillellipse(coord x, coord y, coord xr, coord yr);
void outtextxy(coord x, coord y, const char* text);

}  // namespace kalvex
