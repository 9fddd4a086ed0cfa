// Bars in fill styles that a caller comes back to: the rows' 8-pixel repeats
// of a pattern in its colours, made once for each first column mod 8 and
// kept, so that a bar in a style met before only writes its pixels.
#pragma once

#include <cstdint>

#include "platform/draw/raster.h"

namespace kalvex::plat {

// A pattern in two colours, with the 8-pixel repeats of its rows for a bar
// whose first column is t mod 8, made the first time a bar asks for t.
class PatternFill {
 public:
  PatternFill() = default;  // the empty pattern in black
  PatternFill(const Pattern& pattern, int fill_color, int bk_color);
  // The rows' repeats (row y takes words[y mod 8]) for first column `turn`
  // (0..7), as Surface::write_block takes them.
  const std::uint64_t (&words(unsigned turn))[8] {
    if ((made_ >> turn & 1u) == 0) make(turn);
    return words_[turn];
  }

 private:
  void make(unsigned turn);

  Pattern pattern_{};
  std::uint8_t fg_ = 0, bg_ = 0;
  std::uint8_t made_ = 0;  // bit t: words_[t] is made
  std::uint64_t words_[8][8] = {};
};

// fill_bar in a held fill: the same pixels as fill_bar with its pattern and
// colours.
void fill_bar(Surface& s, int x1, int y1, int x2, int y2, PatternFill& fill);

// The fills of the last two styles asked for, on one background colour. A
// style is the caller's number for a pattern and a fill colour: the same
// number must always name the same pattern.
class StyleFills {
 public:
  explicit StyleFills(int bk_color) : bk_(bk_color) {}
  StyleFills(const StyleFills&) = delete;
  StyleFills& operator=(const StyleFills&) = delete;

  PatternFill& get(int style, int fill_color, const Pattern& pattern) {
    if (last_->style == style && last_->color == fill_color) return last_->fill;
    return other(style, fill_color, pattern);
  }

 private:
  struct Slot {
    int style = -1;  // -1: none yet
    int color = 0;
    PatternFill fill;
  };
  PatternFill& other(int style, int fill_color, const Pattern& pattern);

  int bk_;
  Slot slots_[2];
  Slot* last_ = &slots_[0];
};

}  // namespace kalvex::plat
