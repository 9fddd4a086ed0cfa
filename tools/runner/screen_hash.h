// The screen's hash in the trace: FNV-1a, 64 bits, over the pixels row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/draw/surface.h"

namespace kalvex::runner {

// FNV-1a, 64 bits, over n bytes.
std::uint64_t fnv1a64(const std::uint8_t* p, std::size_t n);

// The same hash over the screen's pixels, row by row, computed faster on the
// long runs of black (colour 0) that fill most of a frame.
std::uint64_t screen_hash(const plat::Surface& s);

// The same value again, for a surface hashed once a frame, from what it
// kept of the chunks of pixels that did not change since the last call.
//
// Why a chunk can be kept: one FNV-1a step is h' = (h ^ b) * P, and for a
// byte b < 16, h ^ b = h + d where d = ((h ^ b) mod 16) - (h mod 16)
// depends only on the low 4 bits of h; those bits of h' in turn depend only
// on the low 4 bits of h and on b (P is odd). So n bytes below 16 turn h
// into h * P^n + C(h mod 16), and the whole screen's hash is the offset
// times P^size plus the sum of each chunk's C times P to the number of
// bytes after it: products independent of each other, once the low bits at
// each chunk's start are known. Those follow a short chain of their own:
// a chunk of zeros leaves them as they are (P^64 is 1 mod 16), and each
// other chunk maps them by a table of 16.
//
// C and that table depend on the chunk's bytes alone, so they are kept by
// content, in a cache shared by all chunks: most chunks that are not black
// hold the same few pictures (the screen's edge in every row, a star of
// one colour at one place), and a chunk that changes often changes back to
// something seen before. For each content, the values for each of the 16
// low bits are worked out when first met. A chunk that holds a byte of 16
// or more has no C; while one is on the screen, the hash is taken as one
// chain, such chunks byte by byte.
class ScreenHasher {
 public:
  ScreenHasher();
  std::uint64_t operator()(plat::Surface& s);

 private:
  static constexpr std::size_t kWays = 2;
  static constexpr int kSetBits = 11;
  struct Entry {
    alignas(16) std::uint8_t bytes[plat::Surface::kChunk];  // the content, zeros after its length
    std::uint64_t next_low;  // bits 4l..4l+3: the low bits after it from low bits l
    std::uint64_t stamp;     // 0: empty; new whenever the entry takes another content
    std::uint16_t known;     // bit l: c[l] and the bits of next_low for low bits l are set
    std::uint16_t length;
    std::uint64_t c[16];     // C for each start of the low bits
  };
  struct Slot {
    Entry* entry;         // chunk k's, while the stamps match
    std::uint64_t stamp;
    std::uint64_t after;  // P to the number of bytes after chunk k
  };
  void reset(const plat::Surface& s);
  void rescan(const std::uint8_t* px, std::size_t k);
  void find(const std::uint8_t* bytes, std::size_t k);
  static void learn(Entry& e, unsigned low);
  std::uint64_t chained(const std::uint8_t* px);
  std::size_t length(std::size_t k) const {
    return k + 1 < chunks_ ? plat::Surface::kChunk : size_ - k * plat::Surface::kChunk;
  }

  std::vector<std::uint8_t> changed_;   // taken from the surface
  std::vector<std::uint64_t> nonzero_;  // bit k % 64 of word k / 64: chunk k holds a byte that is not 0
  std::vector<std::uint64_t> wide_;     // the same for a byte of 16 or more
  std::vector<std::uint64_t> marked_;   // the same for the chunks the record marks
  std::vector<Slot> slots_;
  std::vector<Entry> cache_;            // kWays entries a set
  std::uint64_t stamps_ = 0;            // the last stamp given
  std::uint64_t start_ = 0;             // the offset times P^size
  std::size_t size_ = 0, chunks_ = 0;
  std::uint64_t reader_;
  std::uint64_t id_ = 0;
};

}  // namespace kalvex::runner
