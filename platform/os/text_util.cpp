#include "platform/os/text_util.h"

#include <algorithm>

#include "platform/os/system.h"

namespace kalvex::plat {

namespace {

// The length of the valid UTF-8 sequence at the start of s (2..4), or 0.
// Overlong forms, surrogates and code points past U+10FFFF are not valid.
std::size_t utf8_length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  std::size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (!cont(i)) return 0;
  }
  if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
  if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
  if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
  if (c == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
  // U+0080..U+009F are the C1 controls, which some terminals obey.
  if (c == 0xC2 && b(1) < 0xA0) return 0;
  return n;
}

void append_hex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string in_quotes(std::string_view s, std::size_t max) {
  std::string q;
  q.reserve(std::min(s.size(), max) + 2);
  q += '\'';
  std::string piece;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (c >= 0x80) n = utf8_length(s.substr(i));
    piece.clear();
    if (n == 0) {
      append_hex(piece, c);  // not UTF-8, or a C1 control: each byte shown
      n = 1;
    } else if (n > 1) {
      piece.append(s.substr(i, n));
    } else if (c == '\t') {
      piece = "\\t";
    } else if (c == '\n') {
      piece = "\\n";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (c == '\'' || (c == '\\' && !os::backslash_separates())) {
      piece = {'\\', static_cast<char>(c)};
    } else if (c < 0x20 || c == 0x7F) {
      append_hex(piece, c);
    } else {
      piece = static_cast<char>(c);
    }
    // What is shown between the quotes stays within `max` bytes.
    if (q.size() - 1 + piece.size() > max) break;
    q += piece;
    i += n;
  }
  q += '\'';
  if (i < s.size()) q += "... (" + std::to_string(s.size()) + " bytes)";
  return q;
}

}  // namespace kalvex::plat
