// Placement of the picture in the window and its nearest-neighbour scaling.
#include <cstring>

#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {

namespace {
// Room left for a title bar and frame when deciding whether 2x fits.
constexpr int kDecorationW = 16;
constexpr int kDecorationH = 64;
}  // namespace

Placement place(int src_w, int src_h, int dst_w, int dst_h) {
  if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) return {};
  Placement p;
  const auto sw = static_cast<long long>(src_w), sh = static_cast<long long>(src_h);
  if (dst_w * sh <= dst_h * sw) {  // the width limits: bars above and below
    p.w = dst_w;
    p.h = static_cast<int>(dst_w * sh / sw);
  } else {  // the height limits: bars left and right
    p.h = dst_h;
    p.w = static_cast<int>(dst_h * sw / sh);
  }
  if (p.w < 1) p.w = 1;
  if (p.h < 1) p.h = 1;
  p.x = (dst_w - p.w) / 2;
  p.y = (dst_h - p.h) / 2;
  return p;
}

int window_scale(int src_w, int src_h, int usable_w, int usable_h) {
  return usable_w >= 2 * src_w + kDecorationW && usable_h >= 2 * src_h + kDecorationH ? 2 : 1;
}

void Scaler::configure(int src_w, int src_h, const Placement& p) {
  src_w_ = src_w;
  src_h_ = src_h;
  p_ = p;
  col_.resize(static_cast<std::size_t>(p.w));
  for (int dx = 0; dx < p.w; ++dx) {
    col_[static_cast<std::size_t>(dx)] =
        static_cast<int>(static_cast<long long>(dx) * src_w / p.w);
  }
  // Destination row d shows source row floor(d * src_h / h), so source row s
  // starts at the first d with d * src_h >= s * h.
  first_row_.resize(static_cast<std::size_t>(src_h) + 1);
  for (int s = 0; s <= src_h; ++s) {
    first_row_[static_cast<std::size_t>(s)] =
        static_cast<int>((static_cast<long long>(s) * p.h + src_h - 1) / src_h);
  }
}

std::pair<int, int> Scaler::draw(const std::uint8_t* src, int row_begin, int row_end,
                                 const std::array<std::uint32_t, 16>& lut, std::uint8_t* dst,
                                 int dst_pitch) const {
  if (row_begin < 0) row_begin = 0;
  if (row_end > src_h_) row_end = src_h_;
  if (row_begin >= row_end || p_.w <= 0) return {p_.y, p_.y};
  const auto pitch = static_cast<std::size_t>(dst_pitch);
  const std::size_t row_bytes = static_cast<std::size_t>(p_.w) * 4;
  for (int s = row_begin; s < row_end; ++s) {
    const int d0 = first_row_[static_cast<std::size_t>(s)];
    const int d1 = first_row_[static_cast<std::size_t>(s) + 1];
    if (d0 == d1) continue;  // shrunk away
    const std::uint8_t* in = src + static_cast<std::size_t>(s) * static_cast<std::size_t>(src_w_);
    std::uint8_t* first = dst + static_cast<std::size_t>(p_.y + d0) * pitch +
                          static_cast<std::size_t>(p_.x) * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(first);
    for (int dx = 0; dx < p_.w; ++dx) {
      out[dx] = lut[in[col_[static_cast<std::size_t>(dx)]] & 15];
    }
    for (int d = d0 + 1; d < d1; ++d) {
      std::memcpy(first + static_cast<std::size_t>(d - d0) * pitch, first, row_bytes);
    }
  }
  return {p_.y + first_row_[static_cast<std::size_t>(row_begin)],
          p_.y + first_row_[static_cast<std::size_t>(row_end)]};
}

void fill_rect(std::uint8_t* dst, int dst_pitch, int x, int y, int w, int h, std::uint32_t v) {
  for (int r = 0; r < h; ++r) {
    auto* out = reinterpret_cast<std::uint32_t*>(
        dst + static_cast<std::size_t>(y + r) * static_cast<std::size_t>(dst_pitch) +
        static_cast<std::size_t>(x) * 4);
    for (int c = 0; c < w; ++c) out[c] = v;
  }
}

}  // namespace kalvex::plat::sdl
