#include "tools/runner/screen_hash.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// 3^k mod 16 for k mod 4: kPrime is 3 mod 16.
constexpr std::uint64_t kLowPowers[4] = {1, 3, 9, 11};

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
// more: then d would depend on more than the low bits.
bool hash_small(std::uint64_t& h, const std::uint8_t* p, std::size_t n) {
  const std::uint64_t* const power_at = kPrimePowers.data() + n;  // power_at[-i] is P^(n - i)
  std::uint64_t sum = 0;
  std::uint64_t low = h;  // its low four bits: the state's before byte `at`, times 3^(i - at) before byte i
  std::size_t at = 0;
  unsigned high = 0;
  const auto step = [&](std::size_t i) {
    const std::uint64_t before = low * kLowPowers[(i - at) & 3];
    const std::uint64_t after = before ^ p[i];
    const auto d = static_cast<std::int64_t>(after & 15) - static_cast<std::int64_t>(before & 15);
    sum += static_cast<std::uint64_t>(d) * power_at[-static_cast<std::ptrdiff_t>(i)];
    high |= p[i];
    low = after;
    at = i;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    for (std::uint64_t bits = nonzero64(p + i); bits != 0; bits &= bits - 1) {
      step(i + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  }
  for (; i + 16 <= n; i += 16) {
    for (unsigned bits = nonzero16(p + i); bits != 0; bits &= bits - 1) {
      step(i + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] != 0) step(i);
  }
  if ((high & ~15u) != 0) return false;
  h = h * power_at[0] + sum;
  return true;
}

// FNV-1a of a row of n bytes from state h; `high` as for hash_from.
std::uint64_t hash_row(std::uint64_t h, const std::uint8_t* p, std::size_t n, unsigned& high) {
  if (n < kSmallPowers && hash_small(h, p, n)) {
    high = 0;
    return h;
  }
  return hash_from(h, p, n, high);
}

// Of the 64 bytes at p: whether one is not 0, and whether one is 16 or more.
void scan64(const std::uint8_t* p, bool& any, bool& wide) {
#if defined(__SSE2__)
  const __m128i all =
      _mm_or_si128(_mm_or_si128(load16(p), load16(p + 16)), _mm_or_si128(load16(p + 32), load16(p + 48)));
  const __m128i zero = _mm_setzero_si128();
  any = _mm_movemask_epi8(_mm_cmpeq_epi8(all, zero)) != 0xFFFF;
  wide = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(all, _mm_set1_epi8(static_cast<char>(0xF0))), zero)) !=
         0xFFFF;
#else
  std::uint64_t w[8];
  std::memcpy(w, p, sizeof w);
  const std::uint64_t all = ((w[0] | w[1]) | (w[2] | w[3])) | ((w[4] | w[5]) | (w[6] | w[7]));
  any = all != 0;
  wide = (all & 0xF0F0F0F0F0F0F0F0ull) != 0;
#endif
}

// Whether the 64 bytes at a and at b are the same.
bool equal64(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__SSE2__)
  const __m128i e = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load16(a), load16(b)),
                                                _mm_cmpeq_epi8(load16(a + 16), load16(b + 16))),
                                  _mm_and_si128(_mm_cmpeq_epi8(load16(a + 32), load16(b + 32)),
                                                _mm_cmpeq_epi8(load16(a + 48), load16(b + 48))));
  return _mm_movemask_epi8(e) == 0xFFFF;
#else
  return std::memcmp(a, b, 64) == 0;
#endif
}

// A hash of the 64 bytes at p, for the cache's index: products with odd
// constants, independent of each other, folded.
std::uint64_t key64(const std::uint8_t* p) {
  std::uint64_t w[8];
  std::memcpy(w, p, sizeof w);
  std::uint64_t key = (w[0] * 0x9E3779B97F4A7C15ull + w[1] * 0xC2B2AE3D27D4EB4Full) +
                      (w[2] * 0x165667B19E3779F9ull + w[3] * 0xD6E8FEB86659FD93ull) +
                      (w[4] * 0xFF51AFD7ED558CCDull + w[5] * 0xC4CEB9FE1A85EC53ull) +
                      (w[6] * 0x94D049BB133111EBull + w[7] * 0xBF58476D1CE4E5B9ull);
  key ^= key >> 29;
  return key * 0x9E3779B97F4A7C15ull;
}

// Bit i set where p[i] != 0, for the 64 bytes at p.
std::uint64_t nonzero_bits64(const std::uint8_t* p) {
#if defined(__SSE2__)
  return nonzero64(p);
#else
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i) bits |= std::uint64_t{p[i] != 0} << i;
  return bits;
#endif
}

}  // namespace

std::uint64_t fnv1a64(const std::uint8_t* p, std::size_t n) {
  std::uint64_t h = kOffset;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kPrime;
  return h;
}

std::uint64_t screen_hash(const plat::Surface& s) {
  unsigned high = 0;
  const auto width = static_cast<std::size_t>(s.width > 0 ? s.width : 0);
  if (width == 0 || width * static_cast<std::size_t>(s.height) != s.px.size()) {
    return hash_from(kOffset, s.px.data(), s.px.size(), high);
  }
  std::uint64_t h = kOffset;
  for (std::size_t at = 0; at < s.px.size(); at += width) h = hash_row(h, s.px.data() + at, width, high);
  return h;
}

ScreenHasher::ScreenHasher()
    : cache_(kWays << kSetBits), reader_(plat::Surface::new_reader()) {}

void ScreenHasher::reset(const plat::Surface& s) {
  size_ = s.px.size();
  chunks_ = plat::Surface::chunks(size_);
  id_ = s.id();
  const std::size_t words = (chunks_ + 63) / 64;
  nonzero_.assign(words, 0);
  wide_.assign(words, 0);
  slots_.assign(chunks_, Slot{});
  std::uint64_t power = 1;
  for (std::size_t k = chunks_; k-- > 0;) {
    slots_[k].after = power;
    power *= kPrimePowers[length(k)];
  }
  start_ = kOffset * power;
  for (std::size_t k = 0; k < chunks_; ++k) rescan(s.px.data(), k);
}

// Whether chunk k holds a byte that is not 0, and one of 16 or more, and
// the cache's entry for its bytes.
void ScreenHasher::rescan(const std::uint8_t* px, std::size_t k) {
  const std::uint8_t* p = px + k * plat::Surface::kChunk;
  std::uint8_t padded[plat::Surface::kChunk];
  if (k + 1 == chunks_) {  // the last chunk may be short
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, p, length(k));
    p = padded;
  }
  bool any, wide;
  scan64(p, any, wide);
  const std::size_t word = k / 64;
  const std::uint64_t bit = std::uint64_t{1} << (k % 64);
  nonzero_[word] = any ? nonzero_[word] | bit : nonzero_[word] & ~bit;
  wide_[word] = wide ? wide_[word] | bit : wide_[word] & ~bit;
  if (!any || wide) return;
  // A chunk changed and changed back, or drawn over with what it held,
  // keeps its entry.
  const Slot& slot = slots_[k];
  if (slot.entry != nullptr && slot.entry->stamp == slot.stamp && equal64(slot.entry->bytes, p)) return;
  find(p, k);
}

// Points chunk k's slot at the cache's entry for `bytes`, which takes the
// older of its set's entries when none holds them.
void ScreenHasher::find(const std::uint8_t* bytes, std::size_t k) {
  const std::size_t n = length(k);
  const std::size_t set = static_cast<std::size_t>(key64(bytes) >> (64 - kSetBits)) * kWays;
  std::size_t victim = set;
  for (std::size_t i = set; i < set + kWays; ++i) {
    Entry& e = cache_[i];
    if (e.stamp != 0 && e.length == n && equal64(e.bytes, bytes)) {
      slots_[k].entry = &e;
      slots_[k].stamp = e.stamp;
      return;
    }
    if (e.stamp < cache_[victim].stamp) victim = i;
  }
  Entry& e = cache_[victim];
  std::memcpy(e.bytes, bytes, sizeof e.bytes);
  e.length = static_cast<std::uint16_t>(n);
  e.known = 0;
  e.stamp = ++stamps_;
  slots_[k].entry = &e;
  slots_[k].stamp = e.stamp;
}

// The entry's C and next low bits for low bits `low` at its start; its
// bytes are all below 16. As in hash_small: C is the sum of d_i * P^(n - i)
// over the bytes that are not 0, d_i from the low bits s before byte i,
// which a byte b turns into (s ^ b) * 3 mod 16 and a 0 into s * 3.
void ScreenHasher::learn(Entry& e, unsigned low) {
  const std::size_t n = e.length;
  const std::uint64_t* const power_at = kPrimePowers.data() + n;  // power_at[-i] is P^(n - i)
  std::uint64_t sum = 0;
  std::uint64_t s = low;  // the low bits before byte `at`
  std::size_t at = 0;
  for (std::uint64_t bits = nonzero_bits64(e.bytes); bits != 0; bits &= bits - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(bits));
    s = (s * kLowPowers[(i - at) & 3]) & 15;
    const std::uint64_t x = s ^ e.bytes[i];
    sum += (x - s) * power_at[-static_cast<std::ptrdiff_t>(i)];
    s = (x * 3) & 15;
    at = i + 1;
  }
  s = (s * kLowPowers[(n - at) & 3]) & 15;
  e.c[low] = sum;
  const unsigned shift = 4 * low;
  e.next_low = (e.next_low & ~(std::uint64_t{15} << shift)) | s << shift;
  e.known = static_cast<std::uint16_t>(e.known | 1u << low);
}

// The hash as one chain, for a screen that holds a byte of 16 or more.
std::uint64_t ScreenHasher::chained(const std::uint8_t* px) {
  std::uint64_t h = kOffset;
  std::size_t done = 0;  // bytes hashed; those from there to the next chunk are 0
  for (std::size_t j = 0; j < nonzero_.size(); ++j) {
    for (std::uint64_t bits = nonzero_[j]; bits != 0; bits &= bits - 1) {
      const std::size_t k = 64 * j + static_cast<std::size_t>(std::countr_zero(bits));
      const std::size_t at = k * plat::Surface::kChunk, n = length(k);
      h = skip_zeros(h, at - done);
      done = at + n;
      if (((wide_[j] >> (k % 64)) & 1) != 0) {
        unsigned high = 0;
        h = hash_from(h, px + at, n, high);
        continue;
      }
      if (slots_[k].entry->stamp != slots_[k].stamp) rescan(px, k);
      Entry& e = *slots_[k].entry;
      const auto low = static_cast<unsigned>(h & 15);
      if (((e.known >> low) & 1) == 0) learn(e, low);
      h = h * kPrimePowers[n] + e.c[low];
    }
  }
  return skip_zeros(h, size_ - done);
}

std::uint64_t ScreenHasher::operator()(plat::Surface& s) {
  const std::uint8_t* const px = s.px.data();
  if (!s.take_changes(reader_, changed_) || s.id() != id_ || s.px.size() != size_ ||
      changed_.size() != chunks_) {
    reset(s);
  } else {
    // The marked chunks as bits, 16 at a time without a branch, then
    // rescanned.
    const std::uint8_t* const record = changed_.data();
    marked_.assign(nonzero_.size(), 0);
    std::size_t k = 0;
    for (; k + 16 <= chunks_; k += 16) marked_[k / 64] |= std::uint64_t{nonzero16(record + k)} << (k % 64);
    for (; k < chunks_; ++k) marked_[k / 64] |= std::uint64_t{record[k] != 0} << (k % 64);
    for (std::size_t j = 0; j < marked_.size(); ++j) {
      for (std::uint64_t bits = marked_[j]; bits != 0; bits &= bits - 1) {
        rescan(px, 64 * j + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
  }
  for (const std::uint64_t w : wide_) {
    if (w != 0) return chained(px);
  }

  std::uint64_t sum = 0;
  auto low = static_cast<unsigned>(kOffset & 15);
  for (std::size_t j = 0; j < nonzero_.size(); ++j) {
    for (std::uint64_t bits = nonzero_[j]; bits != 0; bits &= bits - 1) {
      const std::size_t k = 64 * j + static_cast<std::size_t>(std::countr_zero(bits));
      // An entry that another content has taken since is found again.
      if (slots_[k].entry->stamp != slots_[k].stamp) rescan(px, k);
      const Slot& slot = slots_[k];
      Entry& e = *slot.entry;
      if (((e.known >> low) & 1) == 0) learn(e, low);
      sum += e.c[low] * slot.after;
      low = static_cast<unsigned>(e.next_low >> (4 * low)) & 15;
    }
  }
  return start_ + sum;
}

}  // namespace kalvex::runner
