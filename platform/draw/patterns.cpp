// The fill patterns, drawn as 8 x 8 pictures ('#' a set bit, '.' a clear
// one) and turned into byte rows at compile time. The designs are KALVEX's
// own; each has the character its name says.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/draw/picture_row.h"
#include "platform/draw/raster.h"

namespace kalvex::plat {

namespace {

using Picture = std::array<const char*, 8>;

// A picture row by row into the byte form of raster.h: bit 7 is column 0.
// A malformed picture (a row not of 8 characters of '.' and '#') stops the
// build, since the table is built in a constant expression.
consteval Pattern to_pattern(const Picture& pic) {
  Pattern out{};
  for (std::size_t r = 0; r < 8; ++r) out[r] = picture_row(pic[r]);
  return out;
}

// 0: nothing set; a bar in it shows only the background colour.
constexpr Pattern kEmpty = to_pattern({
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
});

// 1: everything set.
constexpr Pattern kSolid = to_pattern({
    "########",
    "########",
    "########",
    "########",
    "########",
    "########",
    "########",
    "########",
});

// 2: thin horizontal lines, one row in four.
constexpr Pattern kLine = to_pattern({
    "########",
    "........",
    "........",
    "........",
    "########",
    "........",
    "........",
    "........",
});

// 3: light slashes '/', one pixel thick, four pixels apart along a row.
constexpr Pattern kLtSlash = to_pattern({
    "...#...#",
    "..#...#.",
    ".#...#..",
    "#...#...",
    "...#...#",
    "..#...#.",
    ".#...#..",
    "#...#...",
});

// 6: light back-slashes '\', one pixel thick, four pixels apart along a row.
constexpr Pattern kLtBkSlash = to_pattern({
    "#...#...",
    ".#...#..",
    "..#...#.",
    "...#...#",
    "#...#...",
    ".#...#..",
    "..#...#.",
    "...#...#",
});

// 8: cross-hatch of both diagonals, eight pixels apart: a lattice of diamonds.
constexpr Pattern kXHatch = to_pattern({
    "#......#",
    ".#....#.",
    "..#..#..",
    "...##...",
    "...##...",
    "..#..#..",
    ".#....#.",
    "#......#",
});

}  // namespace

const Pattern* fill_pattern(int p) {
  switch (p) {
    case EMPTY_FILL:
      return &kEmpty;
    case SOLID_FILL:
      return &kSolid;
    case LINE_FILL:
      return &kLine;
    case LTSLASH_FILL:
      return &kLtSlash;
    case LTBKSLASH_FILL:
      return &kLtBkSlash;
    case XHATCH_FILL:
      return &kXHatch;
    default:
      return nullptr;
  }
}

}  // namespace kalvex::plat
