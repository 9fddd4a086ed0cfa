// Placement of the picture in the window and its nearest-neighbour scaling.
#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {

namespace {
// Room left for a title bar and frame when deciding which scale fits.
constexpr int kDecorationW = 16;
constexpr int kDecorationH = 64;
}  // namespace

Placement place(int src_w, int src_h, int dst_w, int dst_h, bool whole) {
  if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) return {};
  Placement p;
  const int k = std::min(dst_w / src_w, dst_h / src_h);
  if (whole && k >= 1) {
    // Whole multiples only; a window smaller than the picture shrinks it as
    // usual, since no whole multiple fits there.
    p.w = src_w * k;
    p.h = src_h * k;
  } else {
    const auto sw = static_cast<long long>(src_w), sh = static_cast<long long>(src_h);
    if (dst_w * sh <= dst_h * sw) {  // the width limits: bars above and below
      p.w = dst_w;
      p.h = static_cast<int>(dst_w * sh / sw);
    } else {  // the height limits: bars left and right
      p.h = dst_h;
      p.w = static_cast<int>(dst_h * sw / sh);
    }
  }
  if (p.w < 1) p.w = 1;
  if (p.h < 1) p.h = 1;
  p.x = (dst_w - p.w) / 2;
  p.y = (dst_h - p.h) / 2;
  return p;
}

int window_scale(int src_w, int src_h, int usable_w, int usable_h) {
  if (src_w <= 0 || src_h <= 0) return 1;
  const int k = std::min((usable_w - kDecorationW) / src_w, (usable_h - kDecorationH) / src_h);
  return std::clamp(k, 1, kMaxScale);
}

namespace {
// Destination index d of n shows source index floor(d * m / n), so source
// index i starts at the first d with d * m >= i * n.
void first_cells(std::vector<int>& out, int m, int n) {
  out.resize(static_cast<std::size_t>(m) + 1);
  for (int i = 0; i <= m; ++i) {
    out[static_cast<std::size_t>(i)] = static_cast<int>((static_cast<long long>(i) * n + m - 1) / m);
  }
}

bool same8(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint64_t x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  return x == y;
}
}  // namespace

void Scaler::configure(int src_w, int src_h, const Placement& p) {
  src_w_ = src_w;
  src_h_ = src_h;
  p_ = p;
  first_cells(first_col_, src_w, p.w);
  first_cells(first_row_, src_h, p.h);
}

Placement Scaler::draw(const std::uint8_t* src, const std::uint8_t* shown,
                       const std::array<std::uint32_t, 16>& lut, std::uint8_t* dst,
                       int dst_pitch) const {
  const auto pitch = static_cast<std::size_t>(dst_pitch);
  const auto w = static_cast<std::size_t>(src_w_);
  int x0 = src_w_, x1 = 0, y0 = src_h_, y1 = 0;  // source columns and rows written
  for (int s = 0; s < src_h_; ++s) {
    const int d0 = first_row_[static_cast<std::size_t>(s)];
    const int d1 = first_row_[static_cast<std::size_t>(s) + 1];
    if (d0 == d1) continue;  // shrunk away
    const std::uint8_t* in = src + static_cast<std::size_t>(s) * w;
    const std::uint8_t* was = shown != nullptr ? shown + static_cast<std::size_t>(s) * w : nullptr;
    if (was != nullptr && std::memcmp(in, was, w) == 0) continue;
    std::uint8_t* top = dst + static_cast<std::size_t>(p_.y + d0) * pitch +
                        static_cast<std::size_t>(p_.x) * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(top);
    if (was == nullptr) {
      // The whole row: convert its first destination row, copy it to the others.
      for (int x = 0; x < src_w_; ++x) {
        const std::uint32_t v = lut[in[x] & 15];
        const int c1 = first_col_[static_cast<std::size_t>(x) + 1];
        for (int c = first_col_[static_cast<std::size_t>(x)]; c < c1; ++c) out[c] = v;
      }
      for (int d = d0 + 1; d < d1; ++d) {
        std::memcpy(top + static_cast<std::size_t>(d - d0) * pitch, top,
                    static_cast<std::size_t>(p_.w) * 4);
      }
      x0 = 0;
      x1 = src_w_;
    } else {
      // Only the pixels that changed, each as its block of destination pixels.
      for (int x = 0; x < src_w_; ++x) {
        if ((x & 7) == 0 && x + 8 <= src_w_ && same8(in + x, was + x)) {
          x += 7;
          continue;
        }
        if (in[x] == was[x]) continue;
        const std::uint32_t v = lut[in[x] & 15];
        const int c0 = first_col_[static_cast<std::size_t>(x)];
        const int c1 = first_col_[static_cast<std::size_t>(x) + 1];
        for (int d = 0; d < d1 - d0; ++d) {
          auto* row = reinterpret_cast<std::uint32_t*>(top + static_cast<std::size_t>(d) * pitch);
          for (int c = c0; c < c1; ++c) row[c] = v;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
      }
    }
    y0 = std::min(y0, s);
    y1 = std::max(y1, s + 1);
  }
  if (y0 >= y1 || x0 >= x1) return {p_.x, p_.y, 0, 0};
  const int cx0 = first_col_[static_cast<std::size_t>(x0)];
  const int cy0 = first_row_[static_cast<std::size_t>(y0)];
  return {p_.x + cx0, p_.y + cy0, first_col_[static_cast<std::size_t>(x1)] - cx0,
          first_row_[static_cast<std::size_t>(y1)] - cy0};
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
