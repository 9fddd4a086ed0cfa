// The drawing primitives. Every shape is clipped to the surface in closed
// form before any pixel is visited: a line computes the range of its steps
// that land on the surface, an ellipse or a bar the rows that do and, in each
// row, the columns that do. So the work is the pixels drawn plus a small cost
// per visible row, however far the shape reaches off the surface.
//
// All coordinate arithmetic is done in 64 bits (the inputs are 16-bit values
// in an int); the ellipse test, whose products of squared radii reach past
// 2^64, in 128 bits.
//
// Pixels are written through the surface's write members, which keep the
// rule of Surface::set: clipped, and the dirty flag set only when a value
// changes. Spans, glyph rows and cells go through them eight or more pixels
// at a time.
#include "platform/draw/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace kalvex::plat {

namespace {

using i64 = std::int64_t;
__extension__ typedef unsigned __int128 u128;  // GCC/Clang; 64 x 64-bit products

std::uint8_t color_value(int c) { return static_cast<std::uint8_t>(c & 15); }

// Floor and ceiling of n / d for d > 0, whatever the sign of n.
i64 floor_div(i64 n, i64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
i64 ceil_div(i64 n, i64 d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

// Byte k of kBitBytes[b] (in memory order) is 0xFF where bit 7 - k of b is
// set: a glyph or pattern row of eight pixels as a byte mask, leftmost first.
constexpr std::array<std::uint64_t, 256> kBitBytes = [] {
  std::array<std::uint64_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    std::array<std::uint8_t, 8> bytes{};
    for (unsigned k = 0; k < 8; ++k) bytes[k] = ((b >> (7 - k)) & 1) != 0 ? 0xFF : 0x00;
#if defined(__cpp_lib_bit_cast)
    t[b] = std::bit_cast<std::uint64_t>(bytes);
#else
    // A standard library without std::bit_cast (the WebAssembly build's).
    t[b] = __builtin_bit_cast(std::uint64_t, bytes);
#endif
  }
  return t;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// The bytes k of a word (in memory order) with from <= k < to, as a mask;
// the bounds may lie outside 0..8.
std::uint64_t bytes_between(i64 from, i64 to) {
  const auto below = [](i64 n) -> std::uint64_t {
    if (n <= 0) return 0;
    if (n >= 8) return ~0ull;
    if constexpr (std::endian::native == std::endian::little) return ~0ull >> (64 - 8 * n);
    return ~0ull << (64 - 8 * n);
  };
  return below(to) & ~below(from);
}

// Eight pixels: `fg` where byte k of `mask` is set, `bg` elsewhere.
std::uint64_t two_colours(std::uint64_t mask, std::uint8_t fg, std::uint8_t bg) {
  return (mask & (kOnes * fg)) | (~mask & (kOnes * bg));
}

// One pixel known to be on the surface.
void put(Surface& s, i64 x, i64 y, std::uint8_t v) { s.write(static_cast<int>(x), static_cast<int>(y), v); }

// Clips the columns x0..x1 of row y to the surface; false when nothing is left.
[[gnu::always_inline]] inline bool clip_span(const Surface& s, i64 y, i64& x0, i64& x1) {
  if (y < 0 || y >= s.height) return false;
  x0 = std::max<i64>(x0, 0);
  x1 = std::min<i64>(x1, s.width - 1);
  return x0 <= x1;
}

// Columns x0..x1 of row y in colour c, clipped.
[[gnu::always_inline]] inline void span(Surface& s, i64 y, i64 x0, i64 x1, int c) {
  if (!clip_span(s, y, x0, x1)) return;
  s.write_span(static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1), color_value(c));
}

// Rows y0..y1 of column x in colour c, clipped.
void column(Surface& s, i64 x, i64 y0, i64 y1, int c) {
  if (x < 0 || x >= s.width) return;
  y0 = std::max<i64>(y0, 0);
  y1 = std::min<i64>(y1, s.height - 1);
  if (y0 > y1) return;
  const std::uint8_t v = color_value(c);
  const auto w = static_cast<std::ptrdiff_t>(s.width);
  std::uint8_t* p = s.row(static_cast<int>(y0)) + x;
  // The first and the last pixel not yet in v are found by scans from the
  // two ends, four rows a step, a compare and a branch a pixel; the rows
  // between them are stored without a test (a pixel already in v stays as
  // it is). So a column that changes nothing costs one pass of compares,
  // and the rows from the first changed pixel to the last are marked once.
  // A scan is entered only when its end pixel is already in v: the columns
  // drawn over what they erased (the markers, the sight) change their end
  // pixels, and skip both.
  i64 left = y1 - y0 + 1;  // rows from p to q
  std::uint8_t* q = p + (left - 1) * w;
  if (*p == v) {
    while (left >= 4 && p[0] == v && p[w] == v && p[2 * w] == v && p[3 * w] == v) {
      p += 4 * w;
      left -= 4;
    }
    while (left > 0 && *p == v) {
      p += w;
      --left;
    }
    if (left == 0) return;
  }
  if (*q == v) {
    // *p is not v, so the scan from the bottom stops at p at the latest.
    while (left > 4 && q[0] == v && q[-w] == v && q[-2 * w] == v && q[-3 * w] == v) {
      q -= 4 * w;
      left -= 4;
    }
    while (*q == v) q -= w;
  }
  for (std::uint8_t* r = p;; r += w) {
    *r = v;
    if (r == q) break;
  }
  s.changed_between(p, q);
}

// Columns x0..x1 of row y in the pattern, clipped. The pattern is aligned to
// the screen: column x takes bit 7 - (x mod 8) of pattern row y mod 8 (the
// masks are the non-negative remainders also for negative x and y, two's
// complement being guaranteed since C++20).
[[gnu::always_inline]] inline void pattern_span(Surface& s, i64 y, i64 x0, i64 x1, const Pattern& p, int fg,
                                                int bg) {
  if (!clip_span(s, y, x0, x1)) return;
  const unsigned bits = p[static_cast<std::size_t>(y & 7)];
  // Turned so that the span's first column takes the row's leftmost byte.
  const auto turned =
      static_cast<unsigned>(std::rotl(static_cast<std::uint8_t>(bits), static_cast<int>(x0 & 7)));
  s.write_repeat(static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1),
                 two_colours(kBitBytes[turned], color_value(fg), color_value(bg)));
}

// ---------------------------------------------------------------- ellipses
//
// The shape of radii (a, b) >= 0 is the set of pixel offsets (dx, dy) with
//     (dx / (a + 1/2))^2 + (dy / (b + 1/2))^2 <= 1,
// tested exactly in integers as 4 dx^2 (2b+1)^2 + 4 dy^2 (2a+1)^2 <= (2a+1)^2 (2b+1)^2.
// Row dy (|dy| <= b) holds the offsets |dx| <= w(dy), w(dy) >= 0; outside
// -b..b, w is -1. So radius (a, 0) is one row of half-width a, (0, b) one
// column, (0, 0) one pixel; the shape is symmetric in x and y, and it grows
// with each radius (the test only gets weaker), so the shape of (a, b) lies
// inside that of (A, B) whenever a <= A and b <= B.
//
// The outline is the shape's pixels with a 4-neighbour outside it: in row dy
// those with |dx| > min(w(dy - 1), w(dy + 1)), and always the two ends
// +-w(dy).
// The rows' half-widths in unsigned integers of type T, wide enough for
// (2a+1)^2 (2b+1)^2: 64 bits for every shape the game draws, 128 for the
// largest radii.
template <class T>
class EllipseRows {
 public:
  EllipseRows(i64 a, i64 b)
      : a_(a),
        b_(b),
        a2_(static_cast<T>(2 * a + 1) * static_cast<T>(2 * a + 1)),
        b2_(static_cast<T>(2 * b + 1) * static_cast<T>(2 * b + 1)) {}

  // w(dy), from a floating-point first guess that the exact test settles.
  i64 half_width(i64 dy) const {
    if (dy < -b_ || dy > b_) return -1;
    const T rest = rest_of(dy);
    const double guess = std::floor(static_cast<double>(2 * a_ + 1) * std::sqrt(static_cast<double>(rest)) /
                                    (2.0 * static_cast<double>(2 * b_ + 1)));
    return settle(std::clamp<i64>(static_cast<i64>(guess), 0, a_), a2_ * rest, kUnbounded);
  }

  // w(dy) given w_near = w(dy -+ 1), the row next to it: the width moves
  // little from one row to the next except near the top and bottom, so a few
  // exact tests walk to it; a longer walk is left to the square root.
  i64 next_width(i64 dy, i64 w_near) const {
    if (dy < -b_ || dy > b_) return -1;
    if (w_near < 0) return half_width(dy);
    const i64 w = settle(w_near, a2_ * rest_of(dy), kShortWalk);
    return w >= 0 ? w : half_width(dy);
  }

 private:
  static constexpr int kShortWalk = 8;
  static constexpr int kUnbounded = 1 << 30;

  // (2b+1)^2 - 4 dy^2, > 0 since |dy| <= b.
  T rest_of(i64 dy) const { return b2_ - 4 * static_cast<T>(dy * dy); }

  // The largest w in 0..a with 4 w^2 (2b+1)^2 <= rhs, walking from `w`, or -1
  // when that takes more than `steps` steps.
  i64 settle(i64 w, T rhs, int steps) const {
    const auto fits = [&](i64 v) {
      const T v2 = static_cast<T>(v) * static_cast<T>(v);
      return 4 * v2 * b2_ <= rhs;
    };
    if (w > 0 && !fits(w)) {
      do {
        if (--steps < 0) return -1;
        --w;
      } while (w > 0 && !fits(w));
      return w;
    }
    while (w < a_ && fits(w + 1)) {
      if (--steps < 0) return -1;
      ++w;
    }
    return w;
  }

  i64 a_, b_;
  T a2_, b2_;
};

template <class T, class Row>
void ellipse_rows_in(const Surface& s, i64 cy, i64 a, i64 b, Row row) {
  const EllipseRows<T> e(a, b);
  const i64 dy0 = std::max<i64>(-b, -cy);
  const i64 dy1 = std::min<i64>(b, s.height - 1 - cy);
  if (dy0 > dy1) return;
  i64 prev = e.half_width(dy0 - 1);
  i64 cur = e.half_width(dy0);
  for (i64 dy = dy0; dy <= dy1; ++dy) {
    const i64 next = e.next_width(dy + 1, cur);
    row(cy + dy, cur, std::min({prev, next, cur - 1}));
    prev = cur;
    cur = next;
  }
}

// The same rows for shapes whose tests fit 63 bits, as a midpoint outline
// walks them: both sides of the test 4 w^2 (2b+1)^2 <= (2a+1)^2 ((2b+1)^2 -
// 4 dy^2) are kept up to date by additions from one row and one step of w to
// the next.
template <class Row>
void ellipse_rows_small(const Surface& s, i64 cy, i64 a, i64 b, Row row) {
  const EllipseRows<std::uint64_t> e(a, b);
  const i64 dy0 = std::max<i64>(-b, -cy);
  const i64 dy1 = std::min<i64>(b, s.height - 1 - cy);
  if (dy0 > dy1) return;
  const i64 a2 = (2 * a + 1) * (2 * a + 1);
  const i64 b2 = (2 * b + 1) * (2 * b + 1);
  i64 prev = e.half_width(dy0 - 1);
  i64 cur = e.half_width(dy0);
  i64 w = cur;  // the width being walked, for row dy + 1
  i64 lhs = 4 * w * w * b2;
  i64 rhs = a2 * (b2 - 4 * dy0 * dy0);  // of row dy
  for (i64 dy = dy0; dy <= dy1; ++dy) {
    i64 next = -1;
    if (dy + 1 <= b) {
      rhs -= 4 * a2 * (2 * dy + 1);  // now of row dy + 1
      int steps = 0;
      if (lhs > rhs) {
        while (w > 0 && lhs > rhs && steps++ <= 8) {
          lhs -= 4 * b2 * (2 * w - 1);
          --w;
        }
      } else {
        while (w < a && lhs + 4 * b2 * (2 * w + 1) <= rhs && steps++ <= 8) {
          lhs += 4 * b2 * (2 * w + 1);
          ++w;
        }
      }
      if (steps > 8) {  // a long walk: the square root's way
        w = e.half_width(dy + 1);
        lhs = 4 * w * w * b2;
      }
      next = w;
    }
    row(cy + dy, cur, std::min({prev, next, cur - 1}));
    prev = cur;
    cur = next;
  }
}

// Calls row(y, w, inner) for every row y of the ellipse centred on row cy
// that lies on the surface: the row holds the offsets |dx| <= w from the
// centre column, those with |dx| <= inner interior and the others outline
// (inner < 0: the whole row is outline).
template <class Row>
void ellipse_rows(const Surface& s, i64 cy, i64 a, i64 b, Row row) {
  // (2a+1)^2 (2b+1)^2 below 2^60 or 2^62: the tests fit 63 or 64 bits.
  if ((2 * a + 1) * (2 * b + 1) < (i64{1} << 30)) {
    ellipse_rows_small(s, cy, a, b, row);
  } else if ((2 * a + 1) * (2 * b + 1) < (i64{1} << 31)) {
    ellipse_rows_in<std::uint64_t>(s, cy, a, b, row);
  } else {
    ellipse_rows_in<u128>(s, cy, a, b, row);
  }
}

// Whether the angle of offset (dx, dy) (degrees counter-clockwise from
// 3 o'clock, y up on the screen) lies in start..end, both normalised into
// 0..360 with the range running counter-clockwise from start to end.
// Offsets on the axes get their angle exactly (0, 90, 180, 270).
bool angle_in(i64 dx, i64 dy, int start, int end) {
  double deg = 0;
  if (dy == 0) {
    deg = dx < 0 ? 180 : 0;
  } else if (dx == 0) {
    deg = dy < 0 ? 90 : 270;
  } else {
    deg = std::atan2(static_cast<double>(-dy), static_cast<double>(dx)) * (180.0 / std::numbers::pi);
    if (deg < 0) deg += 360.0;
  }
  const int s = ((start % 360) + 360) % 360;
  const int e = ((end % 360) + 360) % 360;
  if (s <= e) return deg >= s && deg <= e;
  return deg >= s || deg <= e;
}

// Lines. With the major axis the one of the larger extent (x on a tie), the
// line is walked from its end with the smaller major coordinate: on major
// step k (0..d) the minor offset is round(k * n / d) with halves rounded up,
// i.e. floor((2kn + d) / 2d), where d and n are the major and minor extents.
// The walk's start is the same for line(a, b) and line(b, a), so both draw
// the same pixels. The steps that land on the surface form one range of k,
// computed in closed form from the two axes' limits.
//
// A line neither horizontal nor vertical. Apart from draw_line, so that the
// rows and columns (most of the game's lines) do not pay for its registers.
[[gnu::noinline]] void sloped_line(Surface& s, int x1, int y1, int x2, int y2, int color) {
  const bool x_major = std::abs(i64{x2} - x1) >= std::abs(i64{y2} - y1);
  // (p, q): major and minor coordinates of the end points.
  i64 p1 = x_major ? x1 : y1, q1 = x_major ? y1 : x1;
  i64 p2 = x_major ? x2 : y2, q2 = x_major ? y2 : x2;
  if (p1 > p2) {
    std::swap(p1, p2);
    std::swap(q1, q2);
  }
  const i64 d = p2 - p1;                       // > 0
  const i64 n = q2 >= q1 ? q2 - q1 : q1 - q2;  // > 0
  const i64 sign = q2 >= q1 ? 1 : -1;
  const i64 p_max = (x_major ? s.width : s.height) - 1;
  const i64 q_max = (x_major ? s.height : s.width) - 1;
  // The major axis: 0 <= p1 + k <= p_max.
  i64 k0 = std::max<i64>(0, -p1);
  i64 k1 = std::min<i64>(d, p_max - p1);
  // The minor axis: 0 <= q1 + sign * m(k) <= q_max, i.e. lo <= m(k) <= hi with
  // m(k) = floor((2kn + d) / 2d) non-decreasing in k;
  //   m(k) >= lo  <=>  k >= ceil((2d lo - d) / 2n),
  //   m(k) <= hi  <=>  k <= floor((2d hi + d - 1) / 2n).
  const i64 lo = sign > 0 ? -q1 : q1 - q_max;
  const i64 hi = sign > 0 ? q_max - q1 : q1;
  k0 = std::max(k0, ceil_div(2 * d * lo - d, 2 * n));
  k1 = std::min(k1, floor_div(2 * d * hi + d - 1, 2 * n));
  if (k0 > k1) return;
  // m(k) by steps: m(k + 1) - m(k) is 0 or 1 as n <= d, and the remainder
  // of (2kn + d) / 2d tells which, so only the first step divides.
  const i64 num0 = 2 * k0 * n + d;
  i64 m = num0 / (2 * d);
  i64 rem = num0 - m * (2 * d);
  // The walk is monotone in both axes, so when its two ends are on the
  // surface every step is: then a pointer walks it, a pixel to the side
  // each step and a row up or down when m goes up. Otherwise Surface::set
  // clips every pixel once more, a guard on the closed form above.
  const i64 m1 = (2 * k1 * n + d) / (2 * d);
  const auto at = [&](i64 k, i64 mk, i64& px, i64& py) {
    px = x_major ? p1 + k : q1 + sign * mk;
    py = x_major ? q1 + sign * mk : p1 + k;
  };
  i64 xa, ya, xb, yb;
  at(k0, m, xa, ya);
  at(k1, m1, xb, yb);
  if (s.inside(static_cast<int>(xa), static_cast<int>(ya)) &&
      s.inside(static_cast<int>(xb), static_cast<int>(yb))) {
    const std::uint8_t v = color_value(color);
    const auto w = static_cast<std::ptrdiff_t>(s.width);
    const std::ptrdiff_t along = x_major ? 1 : w;
    const std::ptrdiff_t across = x_major ? sign * w : sign;
    std::uint8_t* ptr = s.row(static_cast<int>(ya)) + xa;
    // As in column(): the rows of the changed pixels marked after the loop,
    // which starts at the first of them.
    const auto step = [&] {
      ptr += along;
      rem += 2 * n;
      if (rem >= 2 * d) {
        rem -= 2 * d;
        ptr += across;
      }
    };
    i64 k = k0;
    for (; k <= k1 && *ptr == v; ++k) step();
    if (k > k1) return;
    std::uint8_t* const first = ptr;
    std::uint8_t* last = ptr;
    for (; k <= k1; ++k) {
      if (*ptr != v) {
        *ptr = v;
        last = ptr;
      }
      step();
    }
    s.changed_between(first, last);
    return;
  }
  for (i64 k = k0; k <= k1; ++k) {
    const auto q = static_cast<int>(q1 + sign * m);
    const auto p = static_cast<int>(p1 + k);
    if (x_major) {
      s.set(p, q, color);
    } else {
      s.set(q, p, color);
    }
    rem += 2 * n;
    if (rem >= 2 * d) {
      rem -= 2 * d;
      ++m;
    }
  }
}

}  // namespace

void draw_line(Surface& s, int x1, int y1, int x2, int y2, int color) {
  if (y1 == y2) {
    span(s, y1, std::min(x1, x2), std::max(x1, x2), color);
  } else if (x1 == x2) {
    column(s, x1, std::min(y1, y2), std::max(y1, y2), color);
  } else {
    sloped_line(s, x1, y1, x2, y2, color);
  }
}

void draw_rectangle(Surface& s, int left, int top, int right, int bottom, int color) {
  const i64 l = std::min(left, right), r = std::max(left, right);
  const i64 t = std::min(top, bottom), b = std::max(top, bottom);
  span(s, t, l, r, color);
  if (b != t) span(s, b, l, r, color);
  if (b - t >= 2) {
    column(s, l, t + 1, b - 1, color);
    if (r != l) column(s, r, t + 1, b - 1, color);
  }
}

namespace {

// The 8 rows of a pattern as the 8-pixel repeats of a bar whose first
// column is `turn` mod 8, in colours f and bg. The last few are kept: the
// edge markers draw the same two patterns in the same places many times a
// frame. They are kept by the pattern's bits, not its address, and for
// this thread alone.
struct BarWords {
  std::uint64_t pattern = 0;
  std::uint32_t key = ~0u;  // turn, f, bg; ~0u: empty
  std::uint64_t words[8] = {};  // initialised, so that the table needs no guard at each use
};
// Eight sets of two: a bar drawn and erased again in the same place (its
// colours and the black) keeps both.
thread_local BarWords g_bar_words[8][2];
thread_local std::uint8_t g_bar_newer[8];  // the way of each set used last

const std::uint64_t (&bar_words(const Pattern& pattern, unsigned turn, std::uint8_t f, std::uint8_t bg))[8] {
  std::uint64_t bits;
  static_assert(sizeof(Pattern) == sizeof bits);
  std::memcpy(&bits, pattern.data(), sizeof bits);
  const std::uint32_t key = turn | static_cast<std::uint32_t>(f) << 3 | static_cast<std::uint32_t>(bg) << 7;
  const auto set = static_cast<std::size_t>(((bits + turn) * 0x9E3779B97F4A7C15ull) >> 61);
  BarWords(&ways)[2] = g_bar_words[set];
  for (std::uint8_t way = 0; way < 2; ++way) {
    if (ways[way].key == key && ways[way].pattern == bits) {
      g_bar_newer[set] = way;
      return ways[way].words;
    }
  }
  const auto way = static_cast<std::uint8_t>(g_bar_newer[set] ^ 1);
  BarWords& m = ways[way];
  for (std::size_t y = 0; y < 8; ++y) {
    m.words[y] = pattern_row(std::rotl(pattern[y], static_cast<int>(turn)), f, bg);
  }
  m.pattern = bits;
  m.key = key;
  g_bar_newer[set] = way;
  return m.words;
}

}  // namespace

void fill_bar(Surface& s, int x1, int y1, int x2, int y2, const Pattern& pattern, int fill_color,
              int bk_color) {
  // Only compared, never added to: int is wide enough for any corner.
  const int l = std::max(std::min(x1, x2), 0), r = std::min(std::max(x1, x2), s.width - 1);
  const int t = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), s.height - 1);
  if (l > r || t > b) return;
  const auto turn = static_cast<unsigned>(l & 7);
  const std::uint8_t f = color_value(fill_color), bg = color_value(bk_color);
  s.write_block(t, b, l, r, bar_words(pattern, turn, f, bg));
}

void draw_ellipse(Surface& s, int x, int y, int start_deg, int end_deg, int xr, int yr, int color) {
  const i64 cx = x, cy = y;
  const i64 a = std::abs(i64{xr}), b = std::abs(i64{yr});
  const bool full = i64{end_deg} - i64{start_deg} >= 360;
  const std::uint8_t v = color_value(color);
  // The outline pixels of row y between columns x0 and x1, clipped, kept when
  // in the arc.
  const auto part = [&](i64 row_y, i64 x0, i64 x1) {
    if (full) {
      span(s, row_y, x0, x1, color);
      return;
    }
    if (!clip_span(s, row_y, x0, x1)) return;
    for (i64 px = x0; px <= x1; ++px) {
      if (angle_in(px - cx, row_y - cy, start_deg, end_deg)) put(s, px, row_y, v);
    }
  };
  if (full && cx - a >= 0 && cx + a < s.width) {
    // Every column on the surface: the outline's runs are a pixel or two a
    // side in most rows, cheaper written a pixel at a time than as spans.
    const auto run = [&](std::uint8_t* p, i64 n) {
      bool changed = false;
      for (i64 k = 0; k < n; ++k) {
        if (p[k] != v) {
          p[k] = v;
          changed = true;
        }
      }
      return changed;
    };
    ellipse_rows(s, cy, a, b, [&](i64 row_y, i64 w, i64 inner) {
      std::uint8_t* centre = s.row(static_cast<int>(row_y)) + cx;
      // Both halves are drawn, whatever the first one found.
      bool changed = false;
      if (inner < 0) {
        changed = run(centre - w, 2 * w + 1);
      } else {
        const bool left = run(centre - w, w - inner);
        const bool right = run(centre + inner + 1, w - inner);
        changed = left || right;
      }
      if (changed) s.changed(static_cast<int>(row_y));
    });
    return;
  }
  ellipse_rows(s, cy, a, b, [&](i64 row_y, i64 w, i64 inner) {
    if (inner < 0) {
      part(row_y, cx - w, cx + w);
    } else {
      part(row_y, cx - w, cx - inner - 1);
      part(row_y, cx + inner + 1, cx + w);
    }
  });
}

void fill_ellipse(Surface& s, int x, int y, int xr, int yr, const Pattern& pattern, int fill_color,
                  int bk_color, int outline_color) {
  const i64 cx = x, cy = y;
  const i64 a = std::abs(i64{xr}), b = std::abs(i64{yr});
  const std::uint64_t outline = kOnes * color_value(outline_color);
  const std::uint8_t f = color_value(fill_color), bg = color_value(bk_color);
  // Each pixel is written once, in its final colour, so drawing the same
  // ellipse again changes nothing and leaves the dirty flag alone. The row
  // is inlined into each of ellipse_rows' loops (called, it cost about 20
  // instructions a row) and takes its numbers by value: a row's record of
  // change is a byte store, which may alias anything, so numbers behind
  // references would be loaded again every row.
  const auto wide_row = [&s, &pattern, cx, fill_color, bk_color, outline_color](i64 row_y, i64 w, i64 inner)
      __attribute__((always_inline)) {
    if (inner < 0) {
      span(s, row_y, cx - w, cx + w, outline_color);
    } else {
      span(s, row_y, cx - w, cx - inner - 1, outline_color);
      pattern_span(s, row_y, cx - inner, cx + inner, pattern, fill_color, bk_color);
      span(s, row_y, cx + inner + 1, cx + w, outline_color);
    }
  };
  if (a > 32) {
    // A wide ellipse keeps its rows' loop free of the narrow rows' path,
    // which only a few of its rows would take (measured: the loop with
    // both paths made a 200 x 150 fill about 10 % slower, and one of
    // 10 x 10 faster).
    ellipse_rows(s, cy, a, b, wide_row);
    return;
  }
  // The few wide rows of a narrow ellipse call the row out of line, which
  // keeps the narrow rows' loop short.
  const auto wide_row_apart = [&wide_row](i64 row_y, i64 w, i64 inner)
      __attribute__((noinline)) { wide_row(row_y, w, inner); };
  ellipse_rows(s, cy, a, b, [&](i64 row_y, i64 w, i64 inner) {
    const i64 x0 = cx - w, n = 2 * w + 1;
    if (n <= 16 && x0 >= 0 && x0 + (n <= 8 ? 8 : 16) <= s.width) {
      // A narrow row on the surface (the small objects and the life icons):
      // its outline runs and its pattern put together into one or two
      // 8-pixel words, byte k for column x0 + k. The pattern repeats every
      // 8 columns, so both words take the same pattern word.
      const unsigned bits = pattern[static_cast<std::size_t>(row_y & 7)];
      const std::uint64_t fill = two_colours(
          kBitBytes[static_cast<std::uint8_t>(std::rotl(static_cast<std::uint8_t>(bits), static_cast<int>(x0 & 7)))],
          f, bg);
      // The interior: bytes w - inner .. w + inner (none when inner < 0).
      const i64 in0 = inner < 0 ? 0 : w - inner, in1 = inner < 0 ? 0 : w + inner + 1;
      for (i64 k = 0; k < n; k += 8) {
        const std::uint64_t interior = bytes_between(in0 - k, in1 - k);
        s.write8(static_cast<int>(x0 + k), static_cast<int>(row_y), (interior & fill) | (~interior & outline),
                 bytes_between(0, n - k));
      }
      return;
    }
    wide_row_apart(row_y, w, inner);
  });
}

void draw_text(Surface& s, int x, int y, const char* text, int color, int hjust, int vjust) {
  if (text == nullptr) return;
  const i64 len = static_cast<i64>(std::strlen(text));
  i64 left = x;
  if (hjust == kCenterText) left = x - 4 * len;
  if (hjust == kRightText) left = x - 8 * len;
  i64 top = y - 8;  // bottom: the text stands on the row above y
  if (vjust == kCenterText) top = y - 4;
  if (vjust == kTopText) top = y;
  // The characters and glyph rows that can touch the surface.
  const i64 i0 = left >= 0 ? 0 : (-left) / 8;
  const i64 i1 = std::min(len - 1, floor_div(s.width - 1 - left, 8));
  const i64 r0 = std::max<i64>(0, -top);
  const i64 r1 = std::min<i64>(7, s.height - 1 - top);
  const std::uint8_t v = color_value(color);
  const std::uint64_t word = kOnes * v;
  for (i64 i = i0; i <= i1; ++i) {
    const auto& g = glyph(static_cast<unsigned char>(text[i]));
    const i64 gx = left + 8 * i;
    const bool whole = gx >= 0 && gx + 8 <= s.width;
    for (i64 r = r0; r <= r1; ++r) {
      const unsigned bits = g[static_cast<std::size_t>(r)];
      if (bits == 0) continue;
      if (whole) {
        s.write8(static_cast<int>(gx), static_cast<int>(top + r), word, kBitBytes[bits]);
        continue;
      }
      for (i64 c = 0; c < 8; ++c) {
        const i64 px = gx + c;
        if ((bits & (0x80u >> c)) != 0 && px >= 0 && px < s.width) put(s, px, top + r, v);
      }
    }
  }
}

void draw_cell(Surface& s, int col, int row, unsigned char ch, int fg, int bg) {
  const i64 x0 = i64{col} * 8, y0 = i64{row} * 16;
  const auto& g = glyph(ch);
  const std::uint8_t f = color_value(fg);
  const std::uint8_t b = color_value(bg);
  const bool whole = x0 >= 0 && x0 + 8 <= s.width;
  if (whole && y0 >= 0 && y0 + 16 <= s.height) {
    // The whole cell on the surface (the status line's): each glyph row
    // makes one word for its two screen rows, and a cell that is already
    // on the screen is only read.
    const auto w = static_cast<std::size_t>(s.width);
    std::uint8_t* p = s.row(static_cast<int>(y0)) + x0;
    for (int r = 0; r < 8; ++r, p += 2 * w) {
      const std::uint64_t word = two_colours(kBitBytes[g[static_cast<std::size_t>(r)]], f, b);
      std::uint64_t top, bottom;
      std::memcpy(&top, p, 8);
      std::memcpy(&bottom, p + w, 8);
      if (top != word) {
        std::memcpy(p, &word, 8);
        s.changed(static_cast<int>(y0) + 2 * r);
      }
      if (bottom != word) {
        std::memcpy(p + w, &word, 8);
        s.changed(static_cast<int>(y0) + 2 * r + 1);
      }
    }
    return;
  }
  for (i64 r = std::max<i64>(0, -y0); r < 16 && y0 + r < s.height; ++r) {
    const unsigned bits = g[static_cast<std::size_t>(r / 2)];
    if (whole) {
      s.write8(static_cast<int>(x0), static_cast<int>(y0 + r), two_colours(kBitBytes[bits], f, b), ~0ull);
      continue;
    }
    for (i64 c = std::max<i64>(0, -x0); c < 8 && x0 + c < s.width; ++c) {
      put(s, x0 + c, y0 + r, (bits & (0x80u >> c)) != 0 ? f : b);
    }
  }
}

std::uint64_t pattern_row(std::uint8_t bits, std::uint8_t fg, std::uint8_t bg) {
  return two_colours(kBitBytes[bits], fg, bg);
}

}  // namespace kalvex::plat
