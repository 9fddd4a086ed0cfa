// Drawing primitives on an indexed Surface. Every primitive clips to the
// surface: pixels off it draw nothing and never wrap, and the work done is
// bounded by what lands on the surface, so a shape far larger than the screen
// costs no more than one that covers it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/draw/fill_patterns.h"
#include "platform/draw/surface.h"

namespace kalvex::plat {

// An 8 x 8 pattern: row r is byte r, bit 7 is column 0. The pattern is aligned
// to the screen: pixel (x, y) uses row y mod 8, column x mod 8.
using Pattern = std::array<std::uint8_t, 8>;

// The pattern of number p (a FillPattern), or nullptr when p is none of them.
const Pattern* fill_pattern(int p);

// The 8 x 8 glyph of character ch (row r is byte r, bit 7 the leftmost
// column). Characters without a glyph of their own show a blank.
const std::array<std::uint8_t, 8>& glyph(unsigned char ch);

// Text justification, as settextjustify takes it.
enum : int { kLeftText = 0, kCenterText = 1, kRightText = 2 };
enum : int { kBottomText = 0, kTopText = 2 };  // kCenterText (1) centres vertically

inline void draw_pixel(Surface& s, int x, int y, int color) { s.set(x, y, color); }

// A solid one-pixel line with both end points drawn. line(a, b) and line(b, a)
// draw the same pixels.
void draw_line(Surface& s, int x1, int y1, int x2, int y2, int color);

// The outline of the rectangle spanned by the two corners.
void draw_rectangle(Surface& s, int left, int top, int right, int bottom, int color);

// The rectangle spanned by two corners given in either order, both corner rows
// and columns included, filled with `pattern`: pattern bits set in
// `fill_color`, the others in `bk_color`. No outline.
void fill_bar(Surface& s, int x1, int y1, int x2, int y2, const Pattern& pattern, int fill_color,
              int bk_color);

// The eight pixels of a pattern row in two colours, as Surface::write_repeat
// takes them: byte k (in memory order) is fg where bit 7 - k of `bits` is
// set and bg where it is clear.
std::uint64_t pattern_row(std::uint8_t bits, std::uint8_t fg, std::uint8_t bg);

// Outline of the ellipse centred on (x, y) with radii xr, yr, for the arc from
// start_deg to end_deg (counter-clockwise from 3 o'clock; 0 to 360 is the
// complete outline). Negative radii draw as their absolute value.
void draw_ellipse(Surface& s, int x, int y, int start_deg, int end_deg, int xr, int yr, int color);

// The ellipse filled with the pattern (set bits in fill_color, others in
// bk_color), then its complete outline, exactly the pixels draw_ellipse draws,
// in outline_color.
void fill_ellipse(Surface& s, int x, int y, int xr, int yr, const Pattern& pattern, int fill_color,
                  int bk_color, int outline_color);

// Text in the 8 x 8 font: set glyph bits in `color`, the rest left as they
// are. The anchor (x, y) is placed by the justification: horizontally left,
// centre (the text's left edge at x - 4 * length) or right; vertically bottom,
// centre (top edge at y - 4) or top.
void draw_text(Surface& s, int x, int y, const char* text, int color, int hjust, int vjust);

// One console text cell of 8 x 16 pixels at column col, row row (both from 0):
// the 8 x 8 glyph doubled in height, glyph bits in fg, the rest of the cell in bg.
void draw_cell(Surface& s, int col, int row, unsigned char ch, int fg, int bg);

}  // namespace kalvex::plat
