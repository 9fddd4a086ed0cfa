#include "tools/runner/screen_hash.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kalvex::runner {

namespace {

constexpr std::uint64_t kOffset = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;
// The screen's width in every mode.
constexpr std::size_t kScreenWidth = 640;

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
// kPrimePowers from the top down: kPrimePowersDown[j] is kPrime^(kSmallPowers - 1 - j).
constexpr std::array<std::uint64_t, kSmallPowers> kPrimePowersDown = [] {
  std::array<std::uint64_t, kSmallPowers> a{};
  for (std::size_t j = 0; j < kSmallPowers; ++j) a[j] = kPrimePowers[kSmallPowers - 1 - j];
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

#if defined(__SSE2__)
__m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// Whether the 64 bytes at p are all 0.
bool zero64(const std::uint8_t* p) {
#if defined(__SSE2__)
  const __m128i any =
      _mm_or_si128(_mm_or_si128(load16(p), load16(p + 16)), _mm_or_si128(load16(p + 32), load16(p + 48)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
#else
  std::uint64_t w[8];
  std::memcpy(w, p, sizeof w);
  return ((w[0] | w[1]) | (w[2] | w[3]) | (w[4] | w[5]) | (w[6] | w[7])) == 0;
#endif
}

// Bit i set where p[i] != 0, for the 16 bytes at p.
unsigned nonzero16(const std::uint8_t* p) {
#if defined(__SSE2__)
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), _mm_setzero_si128()))) & 0xFFFFu;
#else
  unsigned bits = 0;
  for (unsigned i = 0; i < 16; ++i) bits |= (p[i] != 0 ? 1u : 0u) << i;
  return bits;
#endif
}

// FNV-1a of n bytes from state h, visiting only the bytes that are not 0.
// `high` collects the bits of those bytes above the low four.
std::uint64_t hash_from(std::uint64_t h, const std::uint8_t* p, std::size_t n, unsigned& high) {
  std::size_t done = 0;  // bytes hashed so far; the bytes from there to the next are 0
  const auto step = [&](std::size_t at) {
    // No branch on the gap: kPrimePowers[0] is 1, and gaps that long are rare.
    const std::size_t gap = at - done;
    h = gap < kSmallPowers ? h * kPrimePowers[gap] : skip_zeros(h, gap);
    high |= p[at];
    h = (h ^ p[at]) * kPrime;
    done = at + 1;
  };
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    if (zero64(p + i)) continue;
    for (std::size_t j = i; j < i + 64; j += 16) {
      for (unsigned bits = nonzero16(p + j); bits != 0; bits &= bits - 1) {
        step(j + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
  }
  for (; i < n; ++i) {
    if (p[i] != 0) step(i);
  }
  high &= ~15u;
  return skip_zeros(h, n - done);
}

// Bit i set where p[i] != 0, for the 64 bytes at p; most of a row's 64
// bytes are all 0, which one test of the four vectors together tells.
#if defined(__SSE2__)
std::uint64_t nonzero64(const std::uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = load16(p), b = load16(p + 16), c = load16(p + 32), d = load16(p + 48);
  const auto m = [&](__m128i v) {
    return static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
  };
  if (m(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0xFFFF) return 0;
  return ~(m(a) | m(b) << 16 | m(c) << 32 | m(d) << 48);
}
#endif

// v, as a value the compiler cannot know. Code that tests it after a
// choice made without a branch then cannot branch on that choice instead.
template <class T>
[[gnu::always_inline]] inline T opaque(T v) {
#if defined(__GNUC__)
  asm("" : "+r"(v));
#endif
  return v;
}

// 3^k mod 16 for k mod 4: kPrime is 3 mod 16.
constexpr std::uint64_t kLowPowers[4] = {1, 3, 9, 11};

// The sum hash_small builds: d_i * P^(n - i) over the bytes that are not
// 0, with the low four bits of the state that each d_i needs.
struct SmallSum {
  const std::uint64_t* power;  // power[i] is P^(n - i)
  std::uint64_t low;              // its low four bits: the state's before byte `at`, times 3^(i - at) before byte i
  std::uint64_t sum = 0;
  std::size_t at = 0;
  unsigned count = 0;  // bytes that are not 0, counted a block at a time

  // Byte i, which is not 0. The byte is below 16, so after and before
  // differ only in their low four bits and after - before is d.
  [[gnu::always_inline]] void step(const std::uint8_t* p, std::size_t i) {
    const std::uint64_t before = low * kLowPowers[(i - at) & 3];
    const std::uint64_t after = before ^ p[i];
    sum += (after - before) * power[i];
    low = after;
    at = i;
  }

  // The bytes from i to n, fewer than 64: whole vectors, then single bytes.
  // `high` collects them.
  [[gnu::always_inline]] void tail(const std::uint8_t* p, std::size_t i, std::size_t n, unsigned& high) {
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
      const unsigned block = nonzero16(p + i);
      count += static_cast<unsigned>(std::popcount(block));
      for (unsigned bits = block; bits != 0; bits &= bits - 1) {
        const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(bits));
        high |= p[k];
        step(p, k);
      }
    }
#endif
    for (; i < n; ++i) {
      if (p[i] != 0) {
        high |= p[i];
        ++count;
        step(p, i);
      }
    }
  }
};

// The same value as hash_from for n < kSmallPowers bytes that are all below
// 16, computed as a sum of independent products rather than one chain of
// multiplies. A byte b < 16 at position i turns the state s into
// (s ^ b) * P = (s + d) * P with d = ((s ^ b) mod 16) - (s mod 16), so the
// state after the n bytes is h * P^n plus d_i * P^(n - i) summed over the
// bytes that are not 0. Each d_i needs only the low four bits of the state,
// which follow a chain of their own: after a byte they are (s ^ b) * 3 mod
// 16, after each 0 three times what they were. The loop carries that short
// chain (an xor and a multiply a byte) and leaves the long products to run
// side by side. Returns false, with nothing computed, when a byte is 16 or
// more: then d would depend on more than the low bits. Adds the number of
// bytes that are not 0 to `count`.
bool hash_small(std::uint64_t& h, const std::uint8_t* p, std::size_t n, unsigned& count) {
  SmallSum s{kPrimePowersDown.data() + (kSmallPowers - 1 - n), h};
  unsigned high = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    const std::uint64_t block = nonzero64(p + i);
    s.count += static_cast<unsigned>(std::popcount(block));
    for (std::uint64_t bits = block; bits != 0; bits &= bits - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(bits));
      high |= p[k];
      s.step(p, k);
    }
  }
#endif
  s.tail(p, i, n, high);
  if ((high & ~15u) != 0) return false;
  h = h * s.power[0] + s.sum;
  count += s.count;
  return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KALVEX_HASH_AVX2 1
// The steps of hash_small_avx2 for the bytes at i that are not 0 (bit k of
// `block` for byte i + k), whose vector or vectors or-ed together are v.
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline void steps_avx2(SmallSum& s, __m256i& any,
                                                                            const std::uint8_t* p, std::size_t i,
                                                                            std::uint64_t block, __m256i v) {
  any = _mm256_or_si256(any, v);
  s.count += static_cast<unsigned>(_mm_popcnt_u64(block));
  for (std::uint64_t bits = block; bits != 0; bits &= bits - 1) s.step(p, i + _tzcnt_u64(bits));
}

// hash_small for 64 <= n < kSmallPowers bytes with 32-byte vectors, for
// processors that have them: a block of 64 bytes that are all 0 (most of a
// changed row) costs two loads, an or and a test, and the bytes' high bits
// are gathered by the vectors.
[[gnu::target("avx2,bmi,popcnt")]] bool hash_small_avx2(std::uint64_t& h, const std::uint8_t* p, std::size_t n,
                                                        unsigned& count) {
  SmallSum s{kPrimePowersDown.data() + (kSmallPowers - 1 - n), h};
  const __m256i zero = _mm256_setzero_si256();
  __m256i any = zero;
  std::size_t i = 0;
  // Unrolled: for the 608 bytes between a 640-pixel row's ends (nine
  // blocks, with n known when compiled), the loop's own count and test cost
  // as much as the test of a block that is all 0.
#pragma GCC unroll 10
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    const __m256i ab = _mm256_or_si256(a, b);
    if (_mm256_testz_si256(ab, ab)) continue;
    const auto za = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)));
    const auto zb = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)));
    steps_avx2(s, any, p, i, ~(static_cast<std::uint64_t>(zb) << 32 | za), ab);
  }
  // A row's bytes between its kept ends are 608 of a 640-pixel row: 32
  // after the blocks of 64.
  if (i + 32 <= n) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    if (!_mm256_testz_si256(a, a)) {
      steps_avx2(s, any, p, i, ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero))), a);
    }
    i += 32;
  }
  unsigned high = 0;
  s.tail(p, i, n, high);
  // A byte of 16 or more has a bit in its high four: none may.
  if (!_mm256_testz_si256(any, _mm256_set1_epi8(static_cast<char>(0xF0))) || (high & ~15u) != 0) return false;
  h = h * s.power[0] + s.sum;
  count += s.count;
  return true;
}
#endif

// The hashers of a row's bytes, as types for the row loop below: the plain
// one, and the one on 32-byte vectors for processors that have them.
struct PlainRows {
  static bool small(std::uint64_t& h, const std::uint8_t* p, std::size_t n, unsigned& count) {
    return hash_small(h, p, n, count);
  }
};
#if defined(KALVEX_HASH_AVX2)
struct WideRows {
  static bool small(std::uint64_t& h, const std::uint8_t* p, std::size_t n, unsigned& count) {
    return n >= 64 && n < kSmallPowers ? hash_small_avx2(h, p, n, count) : hash_small(h, p, n, count);
  }
};
#endif

// FNV-1a of a row of n bytes from state h; `high` as for hash_from.
// `count` as for hash_small, when the row's hash is kept (high is 0).
template <class Rows>
std::uint64_t hash_row(std::uint64_t h, const std::uint8_t* p, std::size_t n, unsigned& high, unsigned& count) {
  if (n < kSmallPowers && Rows::small(h, p, n, count)) {
    high = 0;
    return h;
  }
  return hash_from(h, p, n, high);
}

}  // namespace

#if defined(KALVEX_HASH_AVX2)
// Set while static objects are made, so the processor's features are read
// first rather than left to the order of initialisation.
bool wide_vectors = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}();
#else
bool wide_vectors = false;
#endif

std::uint64_t fnv1a64(const std::uint8_t* p, std::size_t n) {
  std::uint64_t h = kOffset;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kPrime;
  return h;
}

namespace {

// screen_hash's rows, each hashed by `Rows`.
template <class Rows>
std::uint64_t hash_rows(const plat::Surface& s, std::size_t width) {
  std::uint64_t h = kOffset;
  unsigned high = 0, count = 0;
  for (std::size_t at = 0; at < s.px.size(); at += width) h = hash_row<Rows>(h, s.px.data() + at, width, high, count);
  return h;
}

}  // namespace

std::uint64_t screen_hash(const plat::Surface& s) {
  const auto width = static_cast<std::size_t>(s.width > 0 ? s.width : 0);
  if (width == 0 || width * static_cast<std::size_t>(s.height) != s.px.size()) {
    unsigned high = 0;
    return hash_from(kOffset, s.px.data(), s.px.size(), high);
  }
#if defined(KALVEX_HASH_AVX2)
  if (wide_vectors) return hash_rows<WideRows>(s, width);
#endif
  return hash_rows<PlainRows>(s, width);
}

ScreenHasher::ScreenHasher() : reader_(plat::Surface::new_reader()) {}

// The End's bytes are compared, not taken from the surface's record: they
// are the bytes its values were made from, whatever changed in between.
[[gnu::always_inline]] inline bool ScreenHasher::end_kept(End& e, std::uint64_t& h, const std::uint8_t* p) {
  static_assert(kEnd == 16);
#if defined(__SSE2__)
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(load16(e.bytes), load16(p))) != 0xFFFF) {
#else
  std::uint64_t kept[2], now[2];
  std::memcpy(kept, e.bytes, kEnd);
  std::memcpy(now, p, kEnd);
  if (((kept[0] ^ now[0]) | (kept[1] ^ now[1])) != 0) {
#endif
    std::memcpy(e.bytes, p, kEnd);
    e.known = 0;
  }
  const auto low = static_cast<unsigned>(h & 15);
  if (((e.known >> low) & 1) != 0) {
    h = h * kPrimePowers[kEnd] + e.c[low];
    return true;
  }
  std::uint64_t next = h;
  unsigned count = 0;
  if (!hash_small(next, p, kEnd, count)) return false;
  e.c[low] = next - h * kPrimePowers[kEnd];
  e.known = static_cast<std::uint16_t>(e.known | (1u << low));
  h = next;
  return true;
}

template <class Rows>
std::uint64_t ScreenHasher::row_ends_kept(End* ends, std::uint64_t h, const std::uint8_t* p, std::size_t width,
                                          unsigned& high, unsigned& count) {
  if (width >= 4 * kEnd && width < kSmallPowers) {
    std::uint64_t g = h;
    if (end_kept(ends[0], g, p) && Rows::small(g, p + kEnd, width - 2 * kEnd, count) &&
        end_kept(ends[1], g, p + width - kEnd)) {
      high = 0;
      return g;
    }
  }
  count = 0;
  return hash_row<Rows>(h, p, width, high, count);
}

std::uint64_t ScreenHasher::operator()(plat::Surface& s) {
  const auto width = static_cast<std::size_t>(s.width > 0 ? s.width : 0);
  const auto height = static_cast<std::size_t>(s.height > 0 ? s.height : 0);
  if (width * height != s.px.size()) return screen_hash(s);
  const bool known = s.take_changes(reader_, changed_);
  if (!known || s.id() != id_ || rows_.size() != height || changed_.size() != height) {
    rows_.assign(height, Row{});
    ends_.assign(2 * height, End{});
    copies_.assign(height * width, 0);
    id_ = s.id();
    row_power_ = skip_zeros(1, width);
    changed_.assign(height, 1);
  }

#if defined(KALVEX_HASH_AVX2)
  if (wide_vectors) return rows_wide(s, height, width);
#endif
  return rows_of_width<PlainRows>(s, height, width);
}

template <class Rows>
std::uint64_t ScreenHasher::rows_of_width(plat::Surface& s, std::size_t height, std::size_t width) {
  // The screen is 640 pixels wide in every mode: with the width known when
  // compiled, the loops over a row's blocks are unrolled.
  if (width == kScreenWidth) return rows<Rows, kScreenWidth>(s, height, width);
  return rows<Rows, 0>(s, height, width);
}

#if defined(KALVEX_HASH_AVX2)
// The row loop with every call in it inlined, for processors with 32-byte
// vectors: the vector hasher of the interiors can only be inlined into code
// built for them, and the calls to it and around the ends cost about 60 of
// the 430 instructions a hashed row took.
[[gnu::target("avx2,bmi"), gnu::flatten]] std::uint64_t ScreenHasher::rows_wide(plat::Surface& s, std::size_t height,
                                                                              std::size_t width) {
  return rows_of_width<WideRows>(s, height, width);
}
#endif

template <class Rows, std::size_t kWidth>
std::uint64_t ScreenHasher::rows(plat::Surface& s, std::size_t height, std::size_t any_width) {
  static_assert(kWidth < kSmallPowers);
  const std::size_t width = kWidth != 0 ? kWidth : any_width;
  const std::uint64_t row_power = kWidth != 0 ? kPrimePowers[kWidth] : row_power_;
  // The vectors' data in locals: the stores to a row's values below could
  // otherwise be taken to change them.
  Row* const rows = rows_.data();
  End* const ends = ends_.data();
  const std::uint8_t* const record = changed_.data();
  std::uint8_t* copy = copies_.data();
  const std::uint8_t* p = s.px.data();
  std::uint64_t h = kOffset;
  for (std::size_t y = 0; y < height; ++y, p += width, copy += width) {
    Row& r = rows[y];
    bool changed = record[y] != 0;
    // A row that is copied is put back together by drawing again what was
    // drawn over it (the play area's frame under the markers): the record
    // names it every frame while its bytes stay the same. One test of both,
    // not a branch on `changed` first, which no predictor could follow.
    if (changed & r.copied) [[unlikely]] {
      changed = std::memcmp(copy, p, width) != 0;
      r.copied = !changed;
    }
    // A changed row's kept values no longer hold. Without a branch: most
    // rows change, in no order a predictor could follow.
    r.known = opaque(static_cast<std::uint16_t>(r.known & (changed ? 0u : 0xFFFFu)));
    const auto low = static_cast<unsigned>(h & 15);
    const auto bit = static_cast<std::uint16_t>(1u << low);
    if ((r.known & bit) != 0) {
      h = h * row_power + r.c[low];
      continue;
    }
    unsigned high = 0, count = 0;
    const std::uint64_t next = row_ends_kept<Rows>(ends + 2 * y, h, p, width, high, count);
    if (high == 0) {  // every byte below 16: C holds for any h with these low bits
      r.c[low] = next - h * row_power;
      r.known = static_cast<std::uint16_t>(r.known | bit);
      if (count >= kCopied && !r.copied) {
        std::memcpy(copy, p, width);
        r.copied = true;
      }
    }
    h = next;
  }
  return h;
}

}  // namespace kalvex::runner
