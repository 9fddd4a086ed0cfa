// Placement of the picture in the window and its scaling: nearest neighbour,
// or sharp (whole pixels, blends only on the edges between them).
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

Placement window_spot(int w, int h, const Placement& usable) {
  Placement p{usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2, w, h};
  // Room for a title bar above the top edge, whatever the window's height.
  p.x = std::max(p.x, usable.x);
  p.y = std::max(p.y, usable.y + kDecorationH / 2);
  return p;
}

bool place_fits(const WindowPlace& place, const Placement& usable) {
  return place.w > 0 && place.h > 0 && place.x >= usable.x && place.y >= usable.y &&
         place.x + place.w <= usable.x + usable.w && place.y + place.h <= usable.y + usable.h;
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

// Bit i set where a[i] != b[i], for 16 bytes.
unsigned differ16(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
#else
  unsigned bits = 0;
  for (unsigned i = 0; i < 16; ++i) bits |= (a[i] != b[i] ? 1u : 0u) << i;
  return bits;
#endif
}
}  // namespace

Scaler::Axis Scaler::sharp_axis(int n, int d) {
  Axis a;
  a.src.resize(static_cast<std::size_t>(d));
  a.weight.resize(static_cast<std::size_t>(d));
  const long long k = std::max(1, d / n);  // the whole factor
  const long long m = k * n;               // the size scaled by it
  for (int i = 0; i < d; ++i) {
    // The centre of destination pixel i in the whole-scaled picture, less
    // half a pixel: v = ((2i + 1) m - d) / 2d, exactly.
    const long long num = (2LL * i + 1) * m - d;
    const long long den = 2LL * d;
    long long v = num >= 0 ? num / den : -1;
    long long frac = num >= 0 ? num % den : 0;
    if (v < 0) v = 0, frac = 0;
    if (v >= m - 1) v = m - 1, frac = 0;
    int s0 = static_cast<int>(v / k);
    const int s1 = static_cast<int>((v + 1) / k);
    int w = 0;
    if (s1 != s0 && frac > 0) {
      // Between the last whole-scaled pixel of s0 and the first of s0 + 1.
      w = static_cast<int>((frac * 256 + d) / den);
      if (w >= 256) {
        s0 = s1;
        w = 0;
      }
    }
    a.src[static_cast<std::size_t>(i)] = s0;
    a.weight[static_cast<std::size_t>(i)] = w;
  }
  return a;
}

namespace {
// The destination spans [lo[i], hi[i]) that show source index i.
void spans_of(const Scaler::Axis& a, int n, std::vector<int>& lo, std::vector<int>& hi) {
  lo.assign(static_cast<std::size_t>(n), 0);
  hi.assign(static_cast<std::size_t>(n), 0);
  std::vector<bool> seen(static_cast<std::size_t>(n), false);
  const auto mark = [&](int i, int d) {
    const auto u = static_cast<std::size_t>(i);
    if (!seen[u]) lo[u] = d;
    seen[u] = true;
    hi[u] = d + 1;
  };
  for (int d = 0; d < static_cast<int>(a.src.size()); ++d) {
    mark(a.src[static_cast<std::size_t>(d)], d);
    if (a.weight[static_cast<std::size_t>(d)] > 0) mark(a.src[static_cast<std::size_t>(d)] + 1, d);
  }
  // Every source index is seen when the axis is enlarged; keep the spans
  // monotonic anyway.
  for (std::size_t i = 1; i < lo.size(); ++i) {
    if (!seen[i]) lo[i] = hi[i] = hi[i - 1];
  }
}

void nearest_spans(const std::vector<int>& first, std::vector<int>& lo, std::vector<int>& hi) {
  lo.assign(first.begin(), first.end() - 1);
  hi.assign(first.begin() + 1, first.end());
}

// Calls put(x) for each x < n where in[x] != was[x], in order, found sixteen
// at a time.
template <class Put>
void each_changed(const std::uint8_t* in, const std::uint8_t* was, int n, Put&& put) {
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    for (unsigned bits = differ16(in + x, was + x); bits != 0; bits &= bits - 1) {
      put(x + std::countr_zero(bits));
    }
  }
  for (; x < n; ++x) {
    if (in[x] != was[x]) put(x);
  }
}
}  // namespace

void Scaler::configure(int src_w, int src_h, const Placement& p, bool sharp) {
  src_w_ = src_w;
  src_h_ = src_h;
  p_ = p;
  first_cells(first_col_, src_w, p.w);
  first_cells(first_row_, src_h, p.h);
  // Sharp differs from nearest only for an enlargement by a fraction.
  sharp_ = sharp && p.w >= src_w && p.h >= src_h && (p.w % src_w != 0 || p.h % src_h != 0);
  if (sharp_) {
    cols_ = sharp_axis(src_w, p.w);
    rows_ = sharp_axis(src_h, p.h);
    spans_of(cols_, src_w, lo_col_, hi_col_);
    spans_of(rows_, src_h, lo_row_, hi_row_);
  } else {
    cols_ = rows_ = {};
    nearest_spans(first_col_, lo_col_, hi_col_);
    nearest_spans(first_row_, lo_row_, hi_row_);
  }
}

namespace {

// The changed parts of a picture as rectangles in source pixels, row by row:
// changed columns closer than kGap make one run of a row, and a run that
// overlaps a rectangle ending on the row above extends it downward. A run of
// stars, sight arms and markers thus becomes a few hundred small rectangles
// rather than one box over the whole play area.
class Patches {
 public:
  static constexpr int kGap = 32;

  explicit Patches(std::vector<Placement>* out) : out_(out) {}
  // Column x of row y changed; rows come in order, columns in order in a row.
  void add(int x, int y) {
    if (out_ == nullptr) return;
    if (y != y_ || x > run_x1_ + kGap) {
      end_run();
      y_ = y;
      run_x0_ = x;
    }
    run_x1_ = x;
  }
  // The rectangles, in source pixels.
  void finish() {
    if (out_ == nullptr) return;
    end_run();
    for (std::size_t i : open_) out_->push_back(rects_[i]);
    open_.clear();
  }
  std::vector<Placement>& rects() { return rects_; }

 private:
  void end_run() {
    if (y_ < 0) return;
    // Rectangles that ended above the row before can take no more runs.
    std::size_t keep = 0;
    for (std::size_t i : open_) {
      if (rects_[i].y + rects_[i].h < y_) {
        out_->push_back(rects_[i]);
      } else {
        open_[keep++] = i;
      }
    }
    open_.resize(keep);
    for (std::size_t i : open_) {
      Placement& r = rects_[i];
      if (r.y + r.h >= y_ && run_x0_ <= r.x + r.w - 1 + kGap && run_x1_ + kGap >= r.x) {
        const int left = std::min(r.x, run_x0_);
        const int right = std::max(r.x + r.w - 1, run_x1_);
        r.x = left;
        r.w = right - left + 1;
        r.h = y_ - r.y + 1;
        return;
      }
    }
    rects_.push_back({run_x0_, y_, run_x1_ - run_x0_ + 1, 1});
    open_.push_back(rects_.size() - 1);
  }

  std::vector<Placement>* out_;
  std::vector<Placement> rects_;
  std::vector<std::size_t> open_;
  int y_ = -1;
  int run_x0_ = 0, run_x1_ = 0;
};

}  // namespace

Placement Scaler::draw(const std::uint8_t* src, const std::uint8_t* shown,
                       const std::array<std::uint32_t, 16>& lut, std::uint8_t* dst, int dst_pitch,
                       std::vector<Placement>* changed) const {
  if (sharp_) return draw_sharp(src, shown, lut, dst, dst_pitch, changed);
  const auto pitch = static_cast<std::size_t>(dst_pitch);
  const auto w = static_cast<std::size_t>(src_w_);
  int x0 = src_w_, x1 = 0, y0 = src_h_, y1 = 0;  // source columns and rows written
  std::vector<Placement> patches;
  Patches collect(changed != nullptr && shown != nullptr ? &patches : nullptr);
  for (int s = 0; s < src_h_; ++s) {
    const int d0 = first_row_[static_cast<std::size_t>(s)];
    const int d1 = first_row_[static_cast<std::size_t>(s) + 1];
    if (d0 == d1) continue;  // shrunk away
    const std::uint8_t* in = src + static_cast<std::size_t>(s) * w;
    const std::uint8_t* was = shown != nullptr ? shown + static_cast<std::size_t>(s) * w : nullptr;
    if (was != nullptr && std::memcmp(in, was, w) == 0) continue;
    std::uint8_t* top =
        dst + static_cast<std::size_t>(p_.y + d0) * pitch + static_cast<std::size_t>(p_.x) * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(top);
    if (was == nullptr) {
      // The whole row: convert its first destination row, copy it to the others.
      for (int x = 0; x < src_w_; ++x) {
        const std::uint32_t v = lut[in[x] & 15];
        const int c1 = first_col_[static_cast<std::size_t>(x) + 1];
        for (int c = first_col_[static_cast<std::size_t>(x)]; c < c1; ++c) out[c] = v;
      }
      for (int d = d0 + 1; d < d1; ++d) {
        std::memcpy(top + static_cast<std::size_t>(d - d0) * pitch, top, static_cast<std::size_t>(p_.w) * 4);
      }
      x0 = 0;
      x1 = src_w_;
    } else {
      // Only the pixels that changed, each as its block of destination
      // pixels, found sixteen at a time.
      const auto put = [&](int x) {
        const std::uint32_t v = lut[in[x] & 15];
        const int c0 = first_col_[static_cast<std::size_t>(x)];
        const int c1 = first_col_[static_cast<std::size_t>(x) + 1];
        for (int d = 0; d < d1 - d0; ++d) {
          auto* row = reinterpret_cast<std::uint32_t*>(top + static_cast<std::size_t>(d) * pitch);
          for (int c = c0; c < c1; ++c) row[c] = v;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        collect.add(x, s);
      };
      each_changed(in, was, src_w_, put);
    }
    y0 = std::min(y0, s);
    y1 = std::max(y1, s + 1);
  }
  collect.finish();
  if (y0 >= y1 || x0 >= x1) return {p_.x, p_.y, 0, 0};
  const Placement box = to_window(x0, y0, x1 - x0, y1 - y0);
  if (changed != nullptr) {
    changed->clear();
    if (shown == nullptr) {
      changed->push_back(box);
    } else {
      for (const Placement& r : patches) {
        const Placement d = to_window(r.x, r.y, r.w, r.h);
        if (d.w > 0 && d.h > 0) changed->push_back(d);
      }
    }
  }
  return box;
}

Placement Scaler::to_window(int x, int y, int w, int h) const {
  if (w <= 0 || h <= 0) return {p_.x, p_.y, 0, 0};
  const int cx0 = lo_col_[static_cast<std::size_t>(x)];
  const int cy0 = lo_row_[static_cast<std::size_t>(y)];
  return {p_.x + cx0, p_.y + cy0, hi_col_[static_cast<std::size_t>(x + w - 1)] - cx0,
          hi_row_[static_cast<std::size_t>(y + h - 1)] - cy0};
}

namespace {
// a and b blended by w / 256 of b, each 8-bit channel on its own.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, int w) {
  const auto wb = static_cast<std::uint32_t>(w);
  const std::uint32_t wa = 256 - wb;
  const std::uint32_t lo = (((a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb) >> 8) & 0x00FF00FFu;
  const std::uint32_t hi = (((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb) & 0xFF00FF00u;
  return lo | hi;
}
}  // namespace

void Scaler::sharp_rect(const std::uint8_t* src, const std::array<std::uint32_t, 16>& lut, std::uint8_t* dst,
                        int dst_pitch, int r0, int r1, int c0, int c1) const {
  const auto pitch = static_cast<std::size_t>(dst_pitch);
  const auto w = static_cast<std::size_t>(src_w_);
  // One source row's pixels across the columns, blended between columns.
  const auto across = [&](const std::uint8_t* in, int c) {
    const int x = cols_.src[static_cast<std::size_t>(c)];
    const int wx = cols_.weight[static_cast<std::size_t>(c)];
    const std::uint32_t a = lut[in[x] & 15];
    return wx == 0 ? a : blend(a, lut[in[x + 1] & 15], wx);
  };
  for (int r = r0; r < r1; ++r) {
    const int y = rows_.src[static_cast<std::size_t>(r)];
    const int wy = rows_.weight[static_cast<std::size_t>(r)];
    const std::uint8_t* top = src + static_cast<std::size_t>(y) * w;
    auto* out = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(p_.y + r) * pitch) + p_.x;
    if (wy == 0) {
      for (int c = c0; c < c1; ++c) out[c] = across(top, c);
    } else {
      const std::uint8_t* below = top + w;
      for (int c = c0; c < c1; ++c) out[c] = blend(across(top, c), across(below, c), wy);
    }
  }
}

Placement Scaler::draw_sharp(const std::uint8_t* src, const std::uint8_t* shown,
                             const std::array<std::uint32_t, 16>& lut, std::uint8_t* dst, int dst_pitch,
                             std::vector<Placement>* changed) const {
  if (shown == nullptr) {
    // The whole picture: each run of rows that show one source row alone is
    // drawn once and copied.
    const auto pitch = static_cast<std::size_t>(dst_pitch);
    const auto row_bytes = static_cast<std::size_t>(p_.w) * 4;
    for (int r = 0; r < p_.h; ++r) {
      const auto u = static_cast<std::size_t>(r);
      if (r > 0 && rows_.weight[u] == 0 && rows_.weight[u - 1] == 0 && rows_.src[u] == rows_.src[u - 1]) {
        std::uint8_t* row =
            dst + static_cast<std::size_t>(p_.y + r) * pitch + static_cast<std::size_t>(p_.x) * 4;
        std::memcpy(row, row - pitch, row_bytes);
      } else {
        sharp_rect(src, lut, dst, dst_pitch, r, r + 1, 0, p_.w);
      }
    }
    if (changed != nullptr) *changed = {p_};
    return p_;
  }
  // Only around what changed: each run of changed pixels of a row, with the
  // blends it shares with its neighbours.
  const auto w = static_cast<std::size_t>(src_w_);
  int x0 = src_w_, x1 = 0, y0 = src_h_, y1 = 0;
  std::vector<Placement> patches;
  Patches collect(changed != nullptr ? &patches : nullptr);
  for (int s = 0; s < src_h_; ++s) {
    const std::uint8_t* in = src + static_cast<std::size_t>(s) * w;
    const std::uint8_t* was = shown + static_cast<std::size_t>(s) * w;
    if (std::memcmp(in, was, w) == 0) continue;
    const int r0 = lo_row_[static_cast<std::size_t>(s)];
    const int r1 = hi_row_[static_cast<std::size_t>(s)];
    int run0 = -1, run1 = -1;
    const auto flush = [&] {
      if (run0 < 0) return;
      sharp_rect(src, lut, dst, dst_pitch, r0, r1, lo_col_[static_cast<std::size_t>(run0)],
                 hi_col_[static_cast<std::size_t>(run1)]);
      run0 = -1;
    };
    const auto put = [&](int x) {
      // Changed pixels a few apart share one run: their spans overlap or nearly.
      if (run0 >= 0 && x > run1 + 2) flush();
      if (run0 < 0) run0 = x;
      run1 = x;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x + 1);
      collect.add(x, s);
    };
    each_changed(in, was, src_w_, put);
    flush();
    y0 = std::min(y0, s);
    y1 = std::max(y1, s + 1);
  }
  collect.finish();
  if (y0 >= y1 || x0 >= x1) return {p_.x, p_.y, 0, 0};
  if (changed != nullptr) {
    changed->clear();
    for (const Placement& r : patches) {
      const Placement d = to_window(r.x, r.y, r.w, r.h);
      if (d.w > 0 && d.h > 0) changed->push_back(d);
    }
  }
  return to_window(x0, y0, x1 - x0, y1 - y0);
}

namespace {
// The source indices [i0, i1) whose destination spans [lo[i], hi[i]) meet
// [d0, d1); both ends of the spans grow with i.
std::pair<int, int> source_span(const std::vector<int>& lo, const std::vector<int>& hi, int d0, int d1) {
  if (lo.empty() || d1 <= d0) return {0, 0};
  const int i0 = static_cast<int>(std::upper_bound(hi.begin(), hi.end(), d0) - hi.begin());
  const int i1 = static_cast<int>(std::lower_bound(lo.begin(), lo.end(), d1) - lo.begin());
  return {i0, std::max(i0, i1)};
}
}  // namespace

Placement Scaler::to_source(const Placement& window) const {
  const auto [x0, x1] = source_span(lo_col_, hi_col_, window.x - p_.x, window.x + window.w - p_.x);
  const auto [y0, y1] = source_span(lo_row_, hi_row_, window.y - p_.y, window.y + window.h - p_.y);
  return {x0, y0, x1 - x0, y1 - y0};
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
