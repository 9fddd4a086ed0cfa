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

void put(std::string& out, std::string_view s) { out.append(s); }

void put_int(std::string& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void put_floats(std::string& out, const float* v, int n) {
  out += '[';
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    append_float(out, v[i]);
  }
  out += ']';
}

void put_ints(std::string& out, const std::int16_t* v, int n) {
  out += '[';
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    put_int(out, v[i]);
  }
  out += ']';
}

}  // namespace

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

}  // namespace

void append_float(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // memcpy rather than std::bit_cast, which the web build's C++ library lacks.
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  if ((bits & 0x7fffffff) == 0) {
    out.append(bits ? "-0" : "0");
    return;
  }
  char buf[32];
  char* end = put_nine_digits(buf, bits);
  if (!end) {
    // The smallest values. to_chars with a precision formats
    // exactly as printf's %.9g does, without the cost of its format parsing.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 9).ptr;
#else
    // A standard library without floating-point to_chars (the WebAssembly
    // build's): printf gives the same digits.
    end = buf + std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
#endif
  }
  out.append(buf, end);
}

namespace {

// The text of one part of the line kept with the bytes it was made from:
// when they are the same again, the text is copied rather than made anew.
template <class T>
class PartText {
 public:
  template <class Format>
  void put(std::string& out, const T& value, Format format) {
    if (known_ && std::memcmp(&value_, &value, sizeof(T)) == 0) {
      out.append(text_);
      return;
    }
    const std::size_t from = out.size();
    format(out);
    text_.assign(out, from, std::string::npos);
    std::memcpy(&value_, &value, sizeof(T));
    known_ = true;
  }

 private:
  T value_{};
  bool known_ = false;
  std::string text_;
};

}  // namespace

void append_trace_line(std::string& out, std::uint64_t frame, std::uint64_t tick, bool with_stars) {
  char buf[24];
  put(out, "{\"frame\":");
  out.append(buf, std::to_chars(buf, buf + sizeof buf, frame).ptr);
  put(out, ",\"tick\":");
  out.append(buf, std::to_chars(buf, buf + sizeof buf, tick).ptr);

  const struct {
    std::string_view key;
    long long value;
  } ints[] = {
      {",\"ch\":", ch},       {",\"c\":", static_cast<unsigned char>(c)},
      {",\"liv\":", liv},     {",\"kill\":", kill},
      {",\"start\":", start}, {",\"level\":", level},
      {",\"svart\":", svart},
  };
  for (const auto& f : ints) {
    put(out, f.key);
    put_int(out, f.value);
  }
  put(out, ",\"hast\":");
  append_float(out, hast);
  put(out, ",\"levelrakn\":");
  append_float(out, levelrakn);
  put(out, ",\"poang\":");
  append_float(out, poang);
  put(out, ",\"shipx\":");
  append_float(out, shipx);
  put(out, ",\"shipy\":");
  append_float(out, shipy);
  put(out, ",\"skott\":");
  put_int(out, skott);
  put(out, ",\"ballx\":");
  append_float(out, ballx);
  put(out, ",\"bally\":");
  append_float(out, bally);
  put(out, ",\"ballh\":");
  append_float(out, ballh);
  put(out, ",\"ballhv\":");
  put_int(out, ballhv);

  // The object table's parts, most of them as on the line before.
  static PartText<float[Meteor::kFields]> meteor_text[kSlots];
  static PartText<std::int16_t[kSlots]> farg_text;
  static PartText<float[kSlots]> stor_text;
  static PartText<std::int16_t[Blow::kPairs][2]> blow_text[kSlots];
  put(out, ",\"meteor\":[");
  for (int i = 0; i < kSlots; ++i) {
    if (i) out += ',';
    meteor_text[i].put(out, meteor[i], [i](std::string& o) { put_floats(o, meteor[i], Meteor::kFields); });
  }
  put(out, "],\"farg\":");
  farg_text.put(out, farg, [](std::string& o) { put_ints(o, farg, kSlots); });
  put(out, ",\"stor\":");
  stor_text.put(out, stor, [](std::string& o) { put_floats(o, stor, kSlots); });
  put(out, ",\"blow\":[");
  for (int i = 0; i < kSlots; ++i) {
    if (i) out += ',';
    blow_text[i].put(out, blow[i], [i](std::string& o) {
      o += '[';
      for (int k = 0; k < Blow::kPairs; ++k) {
        if (k) o += ',';
        put_ints(o, blow[i][k], 2);
      }
      o += ']';
    });
  }
  put(out, "],\"screen\":\"");
  static constexpr char kHex[] = "0123456789abcdef";
  // One hasher for the one screen: the rows that did not change since the
  // last line are not read again.
  static ScreenHasher hasher;
  const std::uint64_t h = hasher(plat::screen());
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 15];
  out += '"';

  if (with_stars) {
    put(out, ",\"star\":[");
    for (int i = 0; i < kStars; ++i) {
      if (i) out += ',';
      put_floats(out, star[i], Star::kFields);
    }
    out += ']';
  }
  out += '}';
}

}  // namespace kalvex::runner
