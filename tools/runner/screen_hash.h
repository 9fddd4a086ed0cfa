// The screen's hash in the trace: FNV-1a, 64 bits, over the pixels row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/draw/surface.h"

namespace kalvex::runner {

// Whether the hashers below read 32 bytes at a time: set at start where the
// processor can, and cleared by tests to check the other path. Both give the
// same values.
extern bool wide_vectors;

// FNV-1a, 64 bits, over n bytes.
std::uint64_t fnv1a64(const std::uint8_t* p, std::size_t n);

// The same hash over the screen's pixels, row by row, computed faster on the
// long runs of black (colour 0) that fill most of a frame.
std::uint64_t screen_hash(const plat::Surface& s);

// The same value again, for a surface hashed once a frame: a row that did not
// change since the last call costs one multiply-add instead of a pass over its
// pixels once it has been met with the same start.
//
// Why a row can be kept: one FNV-1a step is h' = (h ^ b) * P, and for a byte
// b < 16, h ^ b = h + d where d = ((h ^ b) mod 16) - (h mod 16) depends only
// on the low 4 bits of h; those bits of h' in turn depend only on the low 4
// bits of h and on b (P is odd). So a row of width W turns h into
// h * P^W + C(h mod 16): the row's C for each of the 16 values of the low
// bits is kept until the row changes. That pays for the rows that stay put
// (the status line, the frame's long lines), which hold most of the bytes
// that are not black.
class ScreenHasher {
 public:
  ScreenHasher();
  std::uint64_t operator()(plat::Surface& s);

 private:
  struct Row {
    std::uint16_t known = 0;  // bit l: c[l] is C for low bits l
    bool copied = false;      // the row's bytes are in copies_, as c was made from them
    std::uint64_t c[16];
  };
  // A row with this many bytes that are not black is copied when hashed:
  // comparing it with its copy when the record names it costs less than
  // hashing it again, which takes a step for each of those bytes.
  static constexpr unsigned kCopied = 32;
  // A changed row is hashed in three parts, its first and last kEnd bytes
  // kept the same way as whole rows, by their bytes: the play area's frame
  // holds most of the bytes that are not black in a row that a star or a
  // marker changed, and it stays put.
  static constexpr std::size_t kEnd = 16;
  struct End {
    std::uint8_t bytes[kEnd] = {};
    std::uint16_t known = 0;
    std::uint64_t c[16];
  };
  static bool end_kept(End& e, std::uint64_t& h, const std::uint8_t* p);
  // The row loop of operator(), with the hasher of a row's bytes `Rows`
  // (plain, or on 32-byte vectors in rows_wide), for rows of kWidth bytes
  // or, where kWidth is 0, of any width.
  template <class Rows, std::size_t kWidth>
  std::uint64_t rows(plat::Surface& s, std::size_t height, std::size_t any_width);
  // rows<Rows, kWidth> for this width.
  template <class Rows>
  std::uint64_t rows_of_width(plat::Surface& s, std::size_t height, std::size_t width);
  std::uint64_t rows_wide(plat::Surface& s, std::size_t height, std::size_t width);
  // The hash of a row from h, by its two ends (ends[0], ends[1]) and the
  // bytes between them; `count` gets the number of those bytes that are not 0.
  template <class Rows>
  std::uint64_t row_ends_kept(End* ends, std::uint64_t h, const std::uint8_t* p, std::size_t width,
                              unsigned& high, unsigned& count);
  std::vector<Row> rows_;
  std::vector<End> ends_;              // the first and the last bytes of row y: 2y, 2y + 1
  std::vector<std::uint8_t> copies_;   // the bytes of the rows that are copied, where they are on the surface
  std::vector<std::uint8_t> changed_;  // taken from the surface
  std::uint64_t reader_;
  std::uint64_t id_ = 0;
  std::uint64_t row_power_ = 1;  // P^width
};

}  // namespace kalvex::runner
