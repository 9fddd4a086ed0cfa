// The indexed screen: one palette index (0..15) a pixel, row by row from the
// top-left corner. The drawing primitives write here; a backend shows it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kalvex::plat {

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> px;
  // Set whenever a write changes a pixel's value; a backend clears it when it
  // has shown the picture. Writes of the value a pixel already has leave it
  // alone, so a loop that redraws the same picture counts as "nothing drawn".
  bool dirty = false;

  void resize(int w, int h) {
    width = w;
    height = h;
    px.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    dirty = true;
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint8_t at(int x, int y) const {
    return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  // One pixel known to be on the surface, value 0..15.
  void write(std::size_t index, std::uint8_t v) {
    std::uint8_t& p = px[index];
    if (p != v) {
      p = v;
      dirty = true;
    }
  }
  void write(int x, int y, std::uint8_t v) {
    write(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x), v);
  }
  // One pixel, clipped: a pixel off the surface draws nothing.
  void set(int x, int y, int c) {
    if (inside(x, y)) write(x, y, static_cast<std::uint8_t>(c & 15));
  }
  void fill(int c) {
    const auto v = static_cast<std::uint8_t>(c & 15);
    for (std::size_t i = 0; i < px.size(); ++i) write(i, v);
  }
};

// The standard EGA/VGA colours of palette indices 0..15, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace kalvex::plat
