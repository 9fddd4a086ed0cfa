// Small text helpers shared by the platform layer and the tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvex::plat {

// The most bytes in_quotes shows between its quotes.
inline constexpr std::size_t kQuotedMax = 80;

// s between single quotes for a one-line message, safe to print on a
// terminal: tab, CR and LF as \t \r \n, the quote and the backslash as \'
// and \\, every other control character (C0, DEL, C1) and every byte that
// is not part of valid UTF-8 as \xNN. When what would be shown between the
// quotes is longer than `max` bytes, it is cut at a character boundary, with
// "..." and the text's full length after the closing quote.
std::string in_quotes(std::string_view s, std::size_t max = kQuotedMax);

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
