// coord_digest: an FNV-1a 64-bit digest of how this build turns doubles into
// screen coordinates: the 16-bit value of coord for every 509th float (as a
// double) and for the values around each limit, and where putpixel draws for
// each pair of those limit values. Two builds that print the same digest
// convert and clip alike.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/dos/graphics.h"

namespace {

std::uint64_t g_hash = 14695981039346656037ull;
void mix(std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    g_hash ^= (v >> (8 * i)) & 0xFF;
    g_hash *= 1099511628211ull;
  }
}

}  // namespace

int main() {
  using kalvex::coord;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> limits = {0.0, -0.0, inf, -inf, nan, -nan, 0x1p-1074, -0x1p-1074, 1e300, -1e300,
                                0x1p31, -0x1p31, 0x1p31 - 1, -0x1p31 - 1, 0x1p32 + 5, 0x1p52 + 0.5, 0x1p63, 65541.0};
  for (double edge : {0.0, 349.0, 350.0, 479.0, 480.0, 639.0, 640.0, 32767.0, 32768.0, -32768.0, -32769.0}) {
    for (double d : {-1.0, -0.5, -0x1p-40, 0.0, 0x1p-40, 0.5, 1.0}) {
      limits.push_back(edge + d);
      limits.push_back(-edge - d);
    }
  }
  std::uint64_t count = 0;
  for (std::uint64_t b = 0; b < 0x100000000ull; b += 509) {
    const auto u = static_cast<std::uint32_t>(b);
    float f;
    std::memcpy(&f, &u, sizeof f);
    mix(static_cast<std::uint16_t>(static_cast<int>(coord(static_cast<double>(f)))), 2);
    ++count;
  }
  for (double d : limits) {
    mix(static_cast<std::uint16_t>(static_cast<int>(coord(d))), 2);
    ++count;
  }
  // Each pixel drawn is found by its row in the change record and cleared.
  kalvex::plat::Surface& s = kalvex::plat::screen();
  s.resize(640, 480);
  const std::uint64_t reader = kalvex::plat::Surface::new_reader();
  std::vector<std::uint8_t> rows;
  s.take_changes(reader, rows);
  for (double x : limits) {
    for (double y : limits) {
      kalvex::putpixel(x, y, 15);
      s.take_changes(reader, rows);
      std::uint64_t at = ~0ull;  // none drawn
      for (int r = 0; r < s.height; ++r) {
        if (rows[static_cast<std::size_t>(r)] == 0) continue;
        std::uint8_t* row = s.row(r);
        for (int c = 0; c < s.width; ++c) {
          if (row[c] != 0) {
            at = static_cast<std::uint64_t>(r) * static_cast<std::uint64_t>(s.width) + static_cast<std::uint64_t>(c);
            row[c] = 0;
          }
        }
      }
      s.take_changes(reader, rows);
      mix(at, 8);
      ++count;
    }
  }
  std::printf("%llu %016llx\n", static_cast<unsigned long long>(count), static_cast<unsigned long long>(g_hash));
  return 0;
}
