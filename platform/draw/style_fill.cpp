/*
 * Clips bars to the surface and writes them from row repeats built on first use, with the fills of
 * two styles kept for reuse.
 */
#include "platform/draw/style_fill.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace kalvex::plat {

PatternFill::PatternFill(const Pattern& pattern, int fill_color, int bk_color)
    : pattern_(pattern),
      fg_(static_cast<std::uint8_t>(fill_color & 15)),
      bg_(static_cast<std::uint8_t>(bk_color & 15)) {}

void PatternFill::make(unsigned turn) {
  for (std::size_t y = 0; y < 8; ++y) {
    // The rotation brings column `turn` to bit 7, hence byte 0: turn 3 starts the repeat at
    // pattern column 3.
    words_[turn][y] = pattern_row(std::rotl(pattern_[y], static_cast<int>(turn)), fg_, bg_);
  }
  made_ = static_cast<std::uint8_t>(made_ | 1u << turn);
}

void fill_bar(Surface& s, int x1, int y1, int x2, int y2, PatternFill& fill) {
  // Only compared, never added to: int is wide enough for any corner.
  const int l = std::max(std::min(x1, x2), 0), r = std::min(std::max(x1, x2), s.width - 1);
  const int t = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), s.height - 1);
  if (l > r || t > b) return;
  // The turn comes from the clipped edge: a bar from x = -3 starts at column 0, turn 0.
  s.write_block(t, b, l, r, fill.words(static_cast<unsigned>(l & 7)));
}

PatternFill& StyleFills::other(int style, int fill_color, const Pattern& pattern) {
  // Takes the slot not used last, so the fill returned just before stays intact.
  Slot* const s = last_ == &slots_[0] ? &slots_[1] : &slots_[0];
  if (s->style != style || s->color != fill_color) {
    s->style = style;
    s->color = fill_color;
    s->fill = PatternFill(pattern, fill_color, bk_);
  }
  last_ = s;
  return s->fill;
}

}  // namespace kalvex::plat
