// Small text helpers shared by the platform layer and the tools.
#pragma once

#include <string>
#include <string_view>

namespace kalvex::plat {

// The most bytes in_quotes shows between its quotes.
inline constexpr std::size_t kQuotedMax = 80;

// s between single quotes for a one-line message, safe to print on a
// terminal: tab, CR and LF as \t \r \n, the quote and the backslash as \'
// and \\, every other control character (C0, DEL, C1) and every byte that
// is not part of valid UTF-8 as \xNN. Where the backslash separates folders
// (Windows), it stands as itself, so that a path reads as it was written.
// When what would be shown between the quotes is longer than `max` bytes, it
// is cut at a character boundary, with "..." and the text's full length
// after the closing quote.
std::string in_quotes(std::string_view s, std::size_t max = kQuotedMax);

}  // namespace kalvex::plat
