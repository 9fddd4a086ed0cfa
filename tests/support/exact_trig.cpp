#include "tests/support/exact_trig.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kalvex::testing {

namespace {

// An unsigned fixed-point number: kLimbs 32-bit limbs, least significant
// first; the top limb is the integer part, the others kFrac fraction bits.
constexpr int kLimbs = 7;
constexpr int kFrac = 32 * (kLimbs - 1);
using Fix = std::array<std::uint32_t, kLimbs>;

// pi's fraction in hexadecimal, 224 bits, most significant limb first.
constexpr std::uint32_t kPiFraction[] = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344,
                                         0xA4093822, 0x299F31D0, 0x082EFA98};

// pi/2, truncated to the fixed point's bits.
Fix half_pi() {
  // pi as kLimbs + 1 limbs, least significant first: the fraction, then 3.
  std::array<std::uint32_t, kLimbs + 1> pi{};
  pi[kLimbs] = 3;
  for (int i = 0; i < kLimbs; ++i) pi[kLimbs - 1 - i] = kPiFraction[i];
  // Shifted right by one bit; the lowest limb drops out.
  Fix h{};
  for (int i = 0; i < kLimbs; ++i) h[i] = (pi[i + 1] >> 1) | (i + 2 <= kLimbs ? pi[i + 2] << 31 : 0u);
  return h;
}

int compare(const Fix& a, const Fix& b) {
  for (int i = kLimbs - 1; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Fix add(const Fix& a, const Fix& b) {
  Fix r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const std::uint64_t s = std::uint64_t{a[i]} + b[i] + carry;
    r[i] = static_cast<std::uint32_t>(s);
    carry = s >> 32;
  }
  return r;
}

// a - b for a >= b.
Fix sub(const Fix& a, const Fix& b) {
  Fix r{};
  std::int64_t borrow = 0;
  for (int i = 0; i < kLimbs; ++i) {
    std::int64_t d = std::int64_t{a[i]} - b[i] - borrow;
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += std::int64_t{1} << 32;
    r[i] = static_cast<std::uint32_t>(d);
  }
  return r;
}

// a * b, truncated to the fixed point's bits (the integer part must fit).
Fix mul(const Fix& a, const Fix& b) {
  std::array<std::uint64_t, 2 * kLimbs + 1> acc{};  // 32-bit digits with room to carry
  for (int i = 0; i < kLimbs; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < kLimbs; ++j) {
      const std::uint64_t p = std::uint64_t{a[i]} * b[j] + (acc[i + j] & 0xFFFFFFFFu) + carry;
      acc[i + j] = p & 0xFFFFFFFFu;
      carry = p >> 32;
    }
    acc[i + kLimbs] += carry;
  }
  Fix r{};
  for (int i = 0; i < kLimbs; ++i) r[i] = static_cast<std::uint32_t>(acc[i + kLimbs - 1]);
  return r;
}

Fix mul_small(const Fix& a, std::uint32_t m) {
  Fix r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const std::uint64_t p = std::uint64_t{a[i]} * m + carry;
    r[i] = static_cast<std::uint32_t>(p);
    carry = p >> 32;
  }
  return r;
}

Fix div_small(const Fix& a, std::uint32_t d) {
  Fix r{};
  std::uint64_t rem = 0;
  for (int i = kLimbs - 1; i >= 0; --i) {
    const std::uint64_t cur = (rem << 32) | a[i];
    r[i] = static_cast<std::uint32_t>(cur / d);
    rem = cur % d;
  }
  return r;
}

bool is_zero(const Fix& a) {
  for (std::uint32_t l : a) {
    if (l != 0) return false;
  }
  return true;
}

// |x| exactly: a double below 2^20 whose lowest bit is at least 2^-kFrac.
Fix from_double(double x) {
  int e = 0;
  const double m = std::frexp(std::fabs(x), &e);              // m in [0.5, 1)
  auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));  // exact
  Fix r{};
  // |x| = mant * 2^(e - 53); its bits go to position e - 53 + kFrac.
  int shift = e - 53 + kFrac;
  for (int bit = 0; bit < 53; ++bit) {
    if ((mant >> bit) & 1u) {
      const int pos = shift + bit;
      if (pos >= 0) r[pos / 32] |= 1u << (pos % 32);
    }
  }
  return r;
}

// The nearest double to a (ties to even).
double to_double(const Fix& a) {
  int top = -1;
  for (int i = kLimbs - 1; i >= 0 && top < 0; --i) {
    if (a[i] != 0) top = i * 32 + 31 - __builtin_clz(a[i]);
  }
  if (top < 0) return 0.0;
  const auto bit = [&](int pos) { return pos >= 0 && ((a[pos / 32] >> (pos % 32)) & 1u) != 0; };
  std::uint64_t mant = 0;
  for (int pos = top; pos > top - 53; --pos) mant = mant << 1 | (bit(pos) ? 1u : 0u);
  const int low = top - 52;  // the position of mant's last bit
  bool sticky = false;
  for (int pos = low - 2; pos >= 0 && !sticky; --pos) sticky = bit(pos);
  if (bit(low - 1) && (sticky || (mant & 1u) != 0)) ++mant;  // may carry to 2^53: still exact
  return std::ldexp(static_cast<double>(mant), low - kFrac);
}

// sin r or cos r of 0 <= r <= pi/4, by their series: every term is
// the one before times r^2 / ((2k)(2k+1)) for the sine, / ((2k-1)(2k)) for
// the cosine, the terms alternately added and subtracted.
Fix series(const Fix& r, bool want_sin) {
  const Fix r2 = mul(r, r);
  Fix term{};
  if (want_sin) {
    term = r;
  } else {
    term[kLimbs - 1] = 1;
  }
  Fix plus = term, minus{};
  for (std::uint32_t k = 1; !is_zero(term); ++k) {
    term = div_small(mul(term, r2), want_sin ? 2 * k * (2 * k + 1) : (2 * k - 1) * 2 * k);
    if (k % 2 == 0) {
      plus = add(plus, term);
    } else {
      minus = add(minus, term);
    }
  }
  return sub(plus, minus);
}

// sin x (want_sin) or cos x.
double eval(double x, bool want_sin) {
  const bool negative = std::signbit(x);
  const Fix ax = from_double(x);
  const Fix h = half_pi();
  // q = floor(|x| / (pi/2)), from a first guess put right exactly.
  auto q = static_cast<std::uint32_t>(std::fabs(x) / 1.5707963267948966);
  while (q > 0 && compare(mul_small(h, q), ax) > 0) --q;
  while (compare(mul_small(h, q + 1), ax) <= 0) ++q;
  Fix r = sub(ax, mul_small(h, q));  // in [0, pi/2)
  bool r_negative = false;
  if (compare(r, div_small(h, 2)) > 0) {  // nearer the next multiple
    r = sub(h, r);
    r_negative = true;
    ++q;
  }
  // |x| = q pi/2 + r, r in [-pi/4, pi/4].
  const bool use_sin = want_sin == (q % 2 == 0);
  double v = to_double(series(r, use_sin));
  if (use_sin && r_negative) v = -v;
  const unsigned quadrant = q % 4;
  if (want_sin ? quadrant >= 2 : quadrant == 1 || quadrant == 2) v = -v;
  if (want_sin && negative) v = -v;
  return v;
}

}  // namespace

double exact_sin(double x) { return eval(x, true); }
double exact_cos(double x) { return eval(x, false); }

}  // namespace kalvex::testing
