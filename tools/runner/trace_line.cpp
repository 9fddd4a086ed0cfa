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
#include "platform/backend.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex::runner {

namespace {

constexpr std::uint64_t kOffset = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;

// kPrime^k for small k, and kPrime^(2^j) for the rest.
constexpr std::size_t kSmallPowers = 1024;
constexpr std::array<std::uint64_t, kSmallPowers> kPrimePowers = [] {
  std::array<std::uint64_t, kSmallPowers> a{};
  std::uint64_t p = 1;
  for (auto& v : a) {
    v = p;
    p *= kPrime;
  }
  return a;
}();
constexpr std::array<std::uint64_t, 64> kPrimeSquares = [] {
  std::array<std::uint64_t, 64> a{};
  std::uint64_t p = kPrime;
  for (auto& v : a) {
    v = p;
    p *= p;
  }
  return a;
}();

// The hash after k more zero bytes: h ^ 0 == h, so k steps multiply h by
// kPrime^k (mod 2^64).
std::uint64_t skip_zeros(std::uint64_t h, std::uint64_t k) {
  if (k < kSmallPowers) return h * kPrimePowers[k];
  for (int j = 0; k != 0; ++j, k >>= 1) {
    if (k & 1) h *= kPrimeSquares[static_cast<std::size_t>(j)];
  }
  return h;
}

}  // namespace

std::uint64_t fnv1a64(const std::uint8_t* p, std::size_t n) {
  std::uint64_t h = kOffset;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kPrime;
  return h;
}

std::uint64_t screen_hash(const plat::Surface& s) {
  const std::uint8_t* p = s.px.data();
  const std::size_t n = s.px.size();
  if constexpr (std::endian::native != std::endian::little) return fnv1a64(p, n);
  std::uint64_t h = kOffset;
  std::size_t done = 0;  // bytes hashed so far; the bytes from there to i are 0
  std::size_t i = 0;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if (word == 0) continue;
    // Bit 7 of each byte of `nonzero` is set where that byte is not 0.
    std::uint64_t nonzero = (((word & kLow7) + kLow7) | word) & kHigh;
    while (nonzero != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(nonzero) >> 3);
      if (at != done) h = skip_zeros(h, at - done);
      h = (h ^ p[at]) * kPrime;
      done = at + 1;
      nonzero &= nonzero - 1;
    }
  }
  for (; i < n; ++i) {
    if (p[i] != 0) {
      if (i != done) h = skip_zeros(h, i - done);
      h = (h ^ p[i]) * kPrime;
      done = i + 1;
    }
  }
  return skip_zeros(h, n - done);
}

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

void append_float(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // to_chars with a precision formats exactly as printf's %.9g does, without
  // the cost of printf's format parsing.
  char buf[32];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 9);
  out.append(buf, r.ptr);
#else
  // A standard library without floating-point to_chars (the WebAssembly
  // build's): printf gives the same digits.
  const int n = std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  out.append(buf, static_cast<std::size_t>(n));
#endif
}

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
      {",\"ch\":", ch},        {",\"c\":", static_cast<unsigned char>(c)},
      {",\"liv\":", liv},      {",\"kill\":", kill},
      {",\"start\":", start},  {",\"level\":", level},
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

  put(out, ",\"meteor\":[");
  for (int i = 0; i < kSlots; ++i) {
    if (i) out += ',';
    put_floats(out, meteor[i], Meteor::kFields);
  }
  put(out, "],\"farg\":");
  put_ints(out, farg, kSlots);
  put(out, ",\"stor\":");
  put_floats(out, stor, kSlots);
  put(out, ",\"blow\":[");
  for (int i = 0; i < kSlots; ++i) {
    if (i) out += ',';
    out += '[';
    for (int k = 0; k < Blow::kPairs; ++k) {
      if (k) out += ',';
      put_ints(out, blow[i][k], 2);
    }
    out += ']';
  }
  put(out, "],\"screen\":\"");
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint64_t h = screen_hash(plat::screen());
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
