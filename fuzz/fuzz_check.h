// Checks shared by the fuzz targets: a failed check prints what failed and
// aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kalvex::fuzz {

[[noreturn]] inline void failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::kalvex::fuzz::failed(#cond, __FILE__, __LINE__))

// A message is one short line that a terminal shows as it is: no control
// characters (a tab aside), at most `max` bytes.
inline bool one_line(std::string_view message, std::size_t max = 400) {
  if (message.empty() || message.size() > max) return false;
  for (const char ch : message) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

}  // namespace kalvex::fuzz
