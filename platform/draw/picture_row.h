// Pictures written as text in the source: fonts and fill patterns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvex::plat {

// One row of an 8 x 8 picture drawn as 8 characters of '.' and '#' into a
// byte, bit 7 the leftmost column. In a constant expression a malformed row
// stops the build.
consteval std::uint8_t picture_row(const char* row) {
  std::uint8_t bits = 0;
  for (std::size_t c = 0; c < 8; ++c) {
    if (row[c] == '#') {
      bits = static_cast<std::uint8_t>(bits | (0x80u >> c));
    } else if (row[c] != '.') {
      throw "picture rows are 8 characters of '.' and '#'";
    }
  }
  if (row[8] != '\0') throw "picture rows are 8 characters of '.' and '#'";
  return bits;
}

}  // namespace kalvex::plat
