// The indexed screen: one palette index (0..15) a pixel, row by row from the
// top-left corner. The drawing primitives write here; a backend shows it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kalvex::plat {

// Every pixel write of the drawing primitives goes through the members below,
// which keep one rule: a write of the value a pixel already has changes
// nothing, so a loop that redraws the same picture counts as "nothing drawn".
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> px;
  // Set whenever a write changes a pixel's value; a backend clears it when it
  // has shown the picture.
  bool dirty = false;

  Surface() = default;
  // A copy is another picture: it gets an identity of its own, so that what
  // a reader keeps about one is never taken for the other.
  Surface(const Surface& o)
      : width(o.width), height(o.height), px(o.px), dirty(o.dirty), changed_(o.changed_), id_(new_id()) {}
  Surface& operator=(const Surface& o) {
    if (this != &o) {
      width = o.width;
      height = o.height;
      px = o.px;
      dirty = o.dirty;
      changed_ = o.changed_;
      reader_ = 0;
      id_ = new_id();
    }
    return *this;
  }
  Surface(Surface&&) = default;
  Surface& operator=(Surface&&) = default;

  void resize(int w, int h) {
    width = w;
    height = h;
    px.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    changed_.assign(static_cast<std::size_t>(h > 0 ? h : 0), 1);
    reader_ = 0;
    id_ = new_id();
    dirty = true;
  }
  // One unsigned compare a coordinate: a negative one wraps past the size.
  bool inside(int x, int y) const {
    return static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(height);
  }
  std::uint8_t at(int x, int y) const { return px[index(x, y)]; }
  std::uint8_t* row(int y) { return px.data() + index(0, y); }
  const std::uint8_t* row(int y) const { return px.data() + index(0, y); }

  // One pixel known to be on the surface, value 0..15.
  void write(int x, int y, std::uint8_t v) { write_at(index(x, y), static_cast<std::size_t>(y), v); }
  // The same by index: the pixel at px[at], on row y.
  void write_at(std::size_t at, std::size_t y, std::uint8_t v) {
    std::uint8_t& p = px[at];
    if (p != v) {
      p = v;
      dirty = true;
      changed_[y] = 1;
    }
  }
  // One pixel, clipped: a pixel off the surface draws nothing.
  void set(int x, int y, int c) {
    if (inside(x, y)) write(x, y, static_cast<std::uint8_t>(c & 15));
  }
  // Columns x0..x1 of row y (all on the surface, x0 <= x1) in value v.
  void write_span(int y, int x0, int x1, std::uint8_t v) {
    write_repeat(y, x0, x1, 0x0101010101010101ull * v);
  }
  // Columns x0..x1 of row y (all on the surface, x0 <= x1) in the 8-pixel
  // repeat `word`: column x takes byte (x - x0) mod 8 of it, in memory
  // order.
  void write_repeat(int y, int x0, int x1, std::uint64_t word) {
    const std::size_t at = index(x0, y);
    const auto n = static_cast<std::size_t>(x1 - x0 + 1);
    if (n <= 16 && at + 16 <= px.size()) {
      // Short spans (markers, bars, sight arms) in two masked words, the
      // bytes beyond the span read and put back as they were.
      std::uint8_t* p = px.data() + at;
      const bool a = merge8(p, word, first_bytes(n < 8 ? n : 8));
      const bool b = n > 8 && merge8(p + 8, word, first_bytes(n - 8));
      if (a || b) changed(y);
      return;
    }
    const std::size_t first = fill_repeat(px.data() + at, n, word);
    if (first != kSame) changed(y);
  }
  // Rows y0..y1 and columns x0..x1 (all on the surface, not empty), row y in
  // the repeat words[y mod 8] as write_repeat takes it.
  void write_block(int y0, int y1, int x0, int x1, const std::uint64_t (&words)[8]) {
    const auto n = static_cast<std::size_t>(x1 - x0 + 1);
    const auto w = static_cast<std::size_t>(width);
    if (n <= 16 && index(x0, y1) + 16 <= px.size()) {
      // Narrow blocks (the edge markers) in one or two masked words a row.
      // The record and the flag are written through locals: a pixel store
      // may alias any byte, which would have them read again every row.
      const std::uint64_t m0 = first_bytes(n < 8 ? n : 8);
      const std::uint64_t m1 = first_bytes(n > 8 ? n - 8 : 0);
      std::uint8_t* p = px.data() + index(x0, y0);
      std::uint8_t* const record = changed_.data();
      bool any = false;
      for (int y = y0; y <= y1; ++y, p += w) {
        const std::uint64_t word = words[y & 7];
        bool row = merge8(p, word, m0);
        if (n > 8) row |= merge8(p + 8, word, m1);
        if (row) {
          record[y] = 1;
          any = true;
        }
      }
      if (any) dirty = true;
      return;
    }
    for (int y = y0; y <= y1; ++y) write_repeat(y, x0, x1, words[y & 7]);
  }
  // Rows y0..y1 of column x (all on the surface, y0 <= y1) in value v, each
  // pixel tested and its row marked when it changes: for columns of a few
  // pixels, where scans and a marked range cost more than the pixels. The
  // record and the flag go through locals, as in write_block.
  void write_column(int x, int y0, int y1, std::uint8_t v) {
    const auto w = static_cast<std::size_t>(width);
    std::uint8_t* p = px.data() + index(x, y0);
    std::uint8_t* const record = changed_.data();
    bool any = false;
    for (int y = y0; y <= y1; ++y, p += w) {
      if (*p != v) {
        *p = v;
        record[y] = 1;
        any = true;
      }
    }
    if (any) dirty = true;
  }
  // The 8 pixels from column x of row y (all on the surface): byte k of
  // `word` (in memory order) where byte k of `mask` is 0xFF, the others left
  // as they are.
  void write8(int x, int y, std::uint64_t word, std::uint64_t mask) {
    if (merge8(px.data() + index(x, y), word, mask)) changed(y);
  }
  void fill(int c) {
    const auto v = static_cast<std::uint8_t>(c & 15);
    for (int y = 0; y < height && width > 0; ++y) write_span(y, 0, width - 1, v);
  }

  // For one reader that looks at the picture now and then (the trace's hash):
  // the record of which rows a write changed. take_changes moves it into
  // `out` (out[y] != 0: row y changed; it may also be set for a row that a
  // line crossed unchanged between two it changed) and starts a new one. It
  // returns false when the record does not go back to this reader's last
  // call (another reader took it, or none did since a resize or a copy):
  // then every row counts as changed. Readers name themselves by a number
  // from new_reader() and tell pictures apart by id(), new at every resize
  // and copy. Code that writes `px` directly, not through the members
  // above, must call touch() afterwards.
  bool take_changes(std::uint64_t reader, std::vector<std::uint8_t>& out) {
    const bool known = reader == reader_ && reader != 0;
    out.swap(changed_);
    changed_.assign(out.size(), 0);
    reader_ = reader;
    return known;
  }
  static std::uint64_t new_reader();
  std::uint64_t id() const { return id_; }
  void touch() {
    std::fill(changed_.begin(), changed_.end(), std::uint8_t{1});
    dirty = true;
  }
  // Marks row y (on the surface) as written by a caller of its own that
  // writes a row() pointer; one byte stored, no read.
  void changed(int y) {
    dirty = true;
    changed_[static_cast<std::size_t>(y)] = 1;
  }
  // The rows from that of pixel a to that of pixel b (both in px, in either
  // order) likewise.
  void changed_between(const std::uint8_t* a, const std::uint8_t* b) {
    dirty = true;
    const auto w = static_cast<std::size_t>(width);
    std::size_t ya = static_cast<std::size_t>(a - px.data()) / w;
    std::size_t yb = static_cast<std::size_t>(b - px.data()) / w;
    if (ya > yb) std::swap(ya, yb);
    std::memset(changed_.data() + ya, 1, yb - ya + 1);
  }

  // Sets p[0..n) to the 8-byte repeat `word` (byte k of it, in memory order,
  // at p[i] with i mod 8 == k). Returns the index of the first byte that
  // changed, or kSame.
  static constexpr std::size_t kSame = ~std::size_t{0};
  static std::size_t fill_repeat(std::uint8_t* p, std::size_t n, std::uint64_t word);

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  }
  // The first n (0..8) bytes of a word in memory order, as a mask.
  static std::uint64_t first_bytes(std::size_t n) {
    if (n == 0) return 0;
    if constexpr (std::endian::native == std::endian::little) return ~0ull >> (64 - 8 * n);
    return ~0ull << (64 - 8 * n);
  }
  // Bytes of `word` where `mask` is set into the 8 bytes at p; true when
  // that changed any of them.
  static bool merge8(std::uint8_t* p, std::uint64_t word, std::uint64_t mask) {
    std::uint64_t old;
    std::memcpy(&old, p, 8);
    const std::uint64_t now = (old & ~mask) | (word & mask);
    if (now == old) return false;
    std::memcpy(p, &now, 8);
    return true;
  }
  static std::uint64_t new_id();

  std::vector<std::uint8_t> changed_;  // one a row: not 0 when it changed
  std::uint64_t reader_ = 0;           // who took the record last; 0: no one since a resize or copy
  std::uint64_t id_ = 0;
};

// The standard EGA/VGA colours of palette indices 0..15, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace kalvex::plat
