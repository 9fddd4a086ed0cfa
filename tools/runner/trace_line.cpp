#include "tools/runner/trace_line.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/seam/backend.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex::runner {

namespace {

__extension__ typedef unsigned __int128 u128;  // GCC/Clang

// 10^k for k in [0, 31].
constexpr std::array<u128, 32> kPow10 = [] {
  std::array<u128, 32> t{};
  u128 p = 1;
  for (auto& x : t) {
    x = p;
    p *= 10;
  }
  return t;
}();

// "00" to "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

void put_pair(char* p, std::uint32_t v) { std::memcpy(p, &kDigitPairs[2 * v], 2); }

// Writes the float with bits `bits` (finite, not zero) as %.9g writes it:
// its exact value rounded to 9 significant digits, ties to even, in fixed
// form for a decimal exponent from -4 to 8 and in exponential form
// otherwise, trailing zeros of the fraction dropped. That is at most
// kFloatChars characters, but up to kFloatScratch bytes from `p` are
// written. Returns the end, or nullptr below 2^-71, where the value times a
// power of ten no longer fits in 128 bits.
constexpr std::size_t kFloatChars = 15;  // "-1.17549435e-38"
constexpr std::size_t kFloatScratch = 32;
char* put_nine_digits(char* p, std::uint32_t bits) {
  const int biased = static_cast<int>((bits >> 23) & 0xff);
  // v = m * 2^q with 2^23 <= m < 2^24.
  const int q = biased - 150;
  if (q < -94) return nullptr;
  const std::uint64_t m = (bits & 0x7fffff) | 0x800000;
  // 10^e <= 2^(q+23) <= v < 2^(q+24) < 10^(e+2): the decimal exponent is e
  // or e + 1.
  const int e = ((q + 23) * 78913) >> 18;
  // t = floor(v * 10^(8-e)), in [10^8, 10^10); `above`, `half` and `exact`
  // place the rest: above one half, exactly one half, zero.
  std::uint64_t t;
  bool above = false, half = false, exact = true;
  if (e <= 8) {
    const u128 scale = kPow10[static_cast<std::size_t>(8 - e)];
    if (q >= 0) {
      t = static_cast<std::uint64_t>((m << q) * scale);
    } else if (q > -64 && e >= -3) {
      // m < 2^24 and 10^(8-e) <= 10^11 < 2^37: 64 bits hold the product.
      const int s = -q;
      const std::uint64_t x = m * static_cast<std::uint64_t>(scale);
      t = x >> s;
      const std::uint64_t rest = x & ((std::uint64_t{1} << s) - 1);
      const std::uint64_t one_half = std::uint64_t{1} << (s - 1);
      above = rest > one_half;
      half = rest == one_half;
      exact = rest == 0;
    } else {
      const int s = -q;
      const u128 x = m * scale;
      t = static_cast<std::uint64_t>(x >> s);
      const u128 rest = x & ((u128{1} << s) - 1);
      const u128 one_half = u128{1} << (s - 1);
      above = rest > one_half;
      half = rest == one_half;
      exact = rest == 0;
    }
  } else {
    const u128 x = static_cast<u128>(m) << q;
    const u128 d = kPow10[static_cast<std::size_t>(e - 8)];
    u128 rest;
    if ((x >> 64) == 0) {  // then so is d, which is below x / 10^8
      t = static_cast<std::uint64_t>(x) / static_cast<std::uint64_t>(d);
      rest = static_cast<std::uint64_t>(x) % static_cast<std::uint64_t>(d);
    } else {
      t = static_cast<std::uint64_t>(x / d);
      rest = x % d;
    }
    above = 2 * rest > d;
    half = 2 * rest == d;
    exact = rest == 0;
  }
  int exp10 = e;
  if (t >= 1000000000) {
    // One digit too many: the last one joins the rest.
    const std::uint64_t digit = t % 10;
    t /= 10;
    above = digit > 5 || (digit == 5 && !exact);
    half = digit == 5 && exact;
    ++exp10;
  }
  t += above || (half && (t & 1));
  if (t == 1000000000) {
    t = 100000000;
    ++exp10;
  }

  *p = '-';
  p += bits >> 31;
  // The nine digits, then room for the copies below, which take nine bytes
  // whatever their length.
  char d[18];
  const auto t32 = static_cast<std::uint32_t>(t);
  const std::uint32_t low = t32 % 100000000, high4 = low / 10000, low4 = low % 10000;
  d[0] = static_cast<char>('0' + t32 / 100000000);
  put_pair(d + 1, high4 / 100);
  put_pair(d + 3, high4 % 100);
  put_pair(d + 5, low4 / 100);
  put_pair(d + 7, low4 % 100);
  std::memset(d + 9, '0', 9);
  int n = 9;  // the significant digits left once trailing zeros are dropped
  while (n > 1 && d[n - 1] == '0') --n;
  if (exp10 >= 0 && exp10 <= 8) {
    const int whole = exp10 + 1;
    std::memcpy(p, d, 9);
    p += whole;
    if (n > whole) {
      *p = '.';
      std::memcpy(p + 1, d + whole, 9);
      p += 1 + n - whole;
    }
  } else if (exp10 < 0 && exp10 >= -4) {
    std::memcpy(p, "0.0000", 6);
    p += 1 - exp10;
    std::memcpy(p, d, 9);
    p += n;
  } else {
    *p = d[0];
    p[1] = '.';
    std::memcpy(p + 2, d + 1, 8);
    p += n > 1 ? n + 1 : 1;
    *p++ = 'e';
    *p++ = exp10 < 0 ? '-' : '+';
    put_pair(p, static_cast<std::uint32_t>(exp10 < 0 ? -exp10 : exp10));
    p += 2;
  }
  return p;
}

// Writes v as %.9g does, or null for a value that is not finite: at most
// kFloatChars characters, with up to kFloatScratch bytes from `p` written.
char* put_float(char* p, float v) {
  if (!std::isfinite(v)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  // memcpy rather than std::bit_cast, which the web build's C++ library lacks.
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  if ((bits & 0x7fffffff) == 0) {
    *p = '-';
    p += bits >> 31;
    *p = '0';
    return p + 1;
  }
  if (char* end = put_nine_digits(p, bits)) return end;
  // The smallest values. to_chars with a precision formats exactly as
  // printf's %.9g does, without the cost of its format parsing.
  char buf[32];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const auto n = static_cast<std::size_t>(
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 9).ptr - buf);
#else
  // A standard library without floating-point to_chars (the WebAssembly
  // build's): printf gives the same digits.
  const auto n = static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v)));
#endif
  std::memcpy(p, buf, n);
  return p + n;
}

}  // namespace

void append_float(std::string& out, float v) {
  char buf[kFloatScratch];
  out.append(buf, put_float(buf, v));
}

namespace {

// The longest text of the other values.
constexpr std::size_t kShortChars = 6;   // "-32768"
constexpr std::size_t kCountChars = 20;  // "18446744073709551615"

template <std::size_t N>
char* put(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + (N - 1);
}

char* put_short(char* p, int v) { return std::to_chars(p, p + kShortChars, v).ptr; }

// n values in brackets, comma-separated; put_one(p, i) writes the i-th.
template <class Put>
char* put_list(char* p, int n, Put put_one) {
  *p++ = '[';
  for (int i = 0; i < n; ++i) {
    if (i) *p++ = ',';
    p = put_one(p, i);
  }
  *p++ = ']';
  return p;
}

char* put_floats(char* p, const float* v, int n) {
  return put_list(p, n, [v](char* q, int i) { return put_float(q, v[i]); });
}

// The text of one float of the line kept with its bits: most of them hold
// the same value as on the line before.
struct FloatText {
  std::uint32_t bits = 0;
  std::uint32_t len = 0;  // 0: none yet
  char text[16];
};
static_assert(kFloatChars < sizeof FloatText::text && sizeof FloatText::text <= kFloatScratch);

char* put_float(char* p, float v, FloatText& kept) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  if (kept.len != 0 && kept.bits == bits) {
    // The whole 16 bytes: one copy of a known size.
    std::memcpy(p, kept.text, sizeof kept.text);
    return p + kept.len;
  }
  char* const end = put_float(p, v);
  kept.bits = bits;
  kept.len = static_cast<std::uint32_t>(end - p);
  std::memcpy(kept.text, p, sizeof kept.text);
  return end;
}

char* put_floats(char* p, const float* v, FloatText* kept, int n) {
  return put_list(p, n, [v, kept](char* q, int i) { return put_float(q, v[i], kept[i]); });
}

char* put_shorts(char* p, const std::int16_t* v, int n) {
  return put_list(p, n, [v](char* q, int i) { return put_short(q, v[i]); });
}

// The longest text of `n` floats or shorts in brackets.
constexpr std::size_t floats_chars(std::size_t n) { return 2 + n * (kFloatChars + 1); }
constexpr std::size_t shorts_chars(std::size_t n) { return 2 + n * (kShortChars + 1); }

constexpr std::size_t kMeteorChars = floats_chars(Meteor::kFields);
constexpr std::size_t kBlowChars = 2 + Blow::kPairs * (shorts_chars(2) + 1);
constexpr std::size_t kStarChars = floats_chars(Star::kFields);

// Every character of the line that is not a value's (the keys, the
// brackets and commas around the values of its own), then the longest
// values: the line without the stars is never longer.
constexpr char kFixedText[] =
    R"({"frame":,"tick":,"ch":,"c":,"liv":,"kill":,"start":,"level":,"svart":,"hast":,"levelrakn":,)"
    R"("poang":,"shipx":,"shipy":,"skott":,"ballx":,"bally":,"ballh":,"ballhv":,"meteor":[],"farg":,)"
    R"("stor":,"blow":[],"screen":""})";
constexpr std::size_t kLineChars = sizeof kFixedText + 2 * kCountChars + 9 * kShortChars + 8 * kFloatChars +
                                   kSlots * (kMeteorChars + 1) + shorts_chars(kSlots) + floats_chars(kSlots) +
                                   kSlots * (kBlowChars + 1) + 16;

// The text of one part of the line kept with the bytes it was made from:
// when they are the same again, the text is copied rather than made anew.
template <class T, std::size_t Chars>
class PartText {
 public:
  template <class Format>
  char* put(char* p, const T& value, Format format) {
    if (len_ != 0 && std::memcmp(&value_, &value, sizeof(T)) == 0) {
      std::memcpy(p, text_, len_);
      return p + len_;
    }
    char* const end = format(p);
    len_ = static_cast<std::size_t>(end - p);
    std::memcpy(text_, p, len_);
    std::memcpy(&value_, &value, sizeof(T));
    return end;
  }

 private:
  T value_{};
  std::size_t len_ = 0;  // 0: none yet
  char text_[Chars];
};

}  // namespace

void append_trace_line(std::string& out, std::uint64_t frame, std::uint64_t tick, bool with_stars) {
  // The line is made in place, then appended once: the bound leaves room
  // for the scratch bytes of the last float.
  char line[kLineChars + kFloatScratch];
  char* p = line;
  static FloatText scalar_text[8];
  p = put(p, "{\"frame\":");
  p = std::to_chars(p, p + kCountChars, frame).ptr;
  p = put(p, ",\"tick\":");
  p = std::to_chars(p, p + kCountChars, tick).ptr;
  p = put(p, ",\"ch\":");
  p = put_short(p, ch);
  p = put(p, ",\"c\":");
  p = put_short(p, static_cast<unsigned char>(c));
  p = put(p, ",\"liv\":");
  p = put_short(p, liv);
  p = put(p, ",\"kill\":");
  p = put_short(p, kill);
  p = put(p, ",\"start\":");
  p = put_short(p, start);
  p = put(p, ",\"level\":");
  p = put_short(p, level);
  p = put(p, ",\"svart\":");
  p = put_short(p, svart);
  p = put(p, ",\"hast\":");
  p = put_float(p, hast, scalar_text[0]);
  p = put(p, ",\"levelrakn\":");
  p = put_float(p, levelrakn, scalar_text[1]);
  p = put(p, ",\"poang\":");
  p = put_float(p, poang, scalar_text[2]);
  p = put(p, ",\"shipx\":");
  p = put_float(p, shipx, scalar_text[3]);
  p = put(p, ",\"shipy\":");
  p = put_float(p, shipy, scalar_text[4]);
  p = put(p, ",\"skott\":");
  p = put_short(p, skott);
  p = put(p, ",\"ballx\":");
  p = put_float(p, ballx, scalar_text[5]);
  p = put(p, ",\"bally\":");
  p = put_float(p, bally, scalar_text[6]);
  p = put(p, ",\"ballh\":");
  p = put_float(p, ballh, scalar_text[7]);
  p = put(p, ",\"ballhv\":");
  p = put_short(p, ballhv);

  // The object table's parts, most of them as on the line before.
  static FloatText meteor_text[kSlots][Meteor::kFields];
  static PartText<std::int16_t[kSlots], shorts_chars(kSlots)> farg_text;
  static FloatText stor_text[kSlots];
  static PartText<std::int16_t[Blow::kPairs][2], kBlowChars> blow_text[kSlots];
  p = put(p, ",\"meteor\":[");
  for (int i = 0; i < kSlots; ++i) {
    if (i) *p++ = ',';
    p = put_floats(p, meteor[i], meteor_text[i], Meteor::kFields);
  }
  p = put(p, "],\"farg\":");
  p = farg_text.put(p, farg, [](char* o) { return put_shorts(o, farg, kSlots); });
  p = put(p, ",\"stor\":");
  p = put_floats(p, stor, stor_text, kSlots);
  p = put(p, ",\"blow\":[");
  for (int i = 0; i < kSlots; ++i) {
    if (i) *p++ = ',';
    p = blow_text[i].put(p, blow[i], [i](char* o) {
      *o++ = '[';
      for (int k = 0; k < Blow::kPairs; ++k) {
        if (k) *o++ = ',';
        o = put_shorts(o, blow[i][k], 2);
      }
      *o++ = ']';
      return o;
    });
  }
  p = put(p, "],\"screen\":\"");
  static constexpr char kHex[] = "0123456789abcdef";
  // One hasher for the one screen: the rows that did not change since the
  // last line are not read again.
  static ScreenHasher hasher;
  const std::uint64_t h = hasher(plat::screen());
  for (int shift = 60; shift >= 0; shift -= 4) *p++ = kHex[(h >> shift) & 15];
  *p++ = '"';
  if (!with_stars) {
    *p++ = '}';
    out.append(line, p);
    return;
  }
  out.append(line, p);
  out.append(",\"star\":[");
  for (int i = 0; i < kStars; ++i) {
    char text[kStarChars + 1 + kFloatScratch];
    char* q = text;
    if (i) *q++ = ',';
    q = put_floats(q, star[i], Star::kFields);
    out.append(text, q);
  }
  out += "]}";
}

}  // namespace kalvex::runner
