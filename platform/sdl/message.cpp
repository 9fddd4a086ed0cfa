// On-screen messages: a darkened box in the picture's corner with the text in
// the game's 8 x 8 font, drawn into the window's pixels after the picture.
#include <algorithm>

#include "platform/draw/raster.h"
#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {

MessageBox message_box(const Placement& picture, int src_w, std::size_t length) {
  MessageBox m;
  m.scale = std::max(1, src_w > 0 ? picture.w / src_w : 1);
  const int cell = 8 * m.scale;
  const int margin = 4 * m.scale;
  // Half a character from the picture's edges, as far as they allow.
  const int fit = std::max(0, (picture.w - 2 * cell - 2 * margin) / cell);
  m.chars = std::min(length, static_cast<std::size_t>(fit));
  m.box.w = static_cast<int>(m.chars) * cell + 2 * margin;
  m.box.h = cell + 2 * margin;
  m.box.x = picture.x + cell;
  m.box.y = picture.y + picture.h - cell - m.box.h;
  if (m.chars == 0 || m.box.y < picture.y) m.box = {picture.x, picture.y, 0, 0};
  return m;
}

void draw_message(std::uint8_t* dst, int dst_pitch, const MessageBox& m, std::string_view text,
                  std::uint32_t ink) {
  const Placement& b = m.box;
  const auto pitch = static_cast<std::size_t>(dst_pitch);
  for (int y = 0; y < b.h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(b.y + y) * pitch) + b.x;
    for (int x = 0; x < b.w; ++x) row[x] = (row[x] >> 2) & 0x3F3F3F3Fu;
  }
  const int s = m.scale;
  const int x0 = b.x + 4 * s;
  const int y0 = b.y + 4 * s;
  const std::size_t n = std::min(m.chars, text.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& rows = glyph(static_cast<unsigned char>(text[i]));
    for (int r = 0; r < 8; ++r) {
      const std::uint8_t bits = rows[static_cast<std::size_t>(r)];
      if (bits == 0) continue;
      for (int dy = 0; dy < s; ++dy) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(y0 + r * s + dy) * pitch) + x0 +
            static_cast<int>(i) * 8 * s;
        for (int c = 0; c < 8; ++c) {
          if ((bits & (0x80u >> c)) == 0) continue;
          std::fill(row + c * s, row + (c + 1) * s, ink);
        }
      }
    }
  }
}

}  // namespace kalvex::plat::sdl
