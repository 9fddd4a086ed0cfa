// The window's picture: its placement with borders, the window size, and the
// nearest-neighbour scaling of the indexed screen into window pixels.
// Built only with the windowed backend (its SDL headers are on the path then).
#if __has_include(<SDL.h>)
#define SDL_MAIN_HANDLED
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {
namespace {

TEST(SdlPlace, KeepsTheAspectRatioCentredWithBorders) {
  struct Case {
    int src_w, src_h, dst_w, dst_h;
    Placement want;
  };
  const Case cases[] = {
      {640, 480, 1280, 960, {0, 0, 1280, 960}},   // exact 2x
      {640, 480, 640, 480, {0, 0, 640, 480}},     // exact 1x
      {640, 480, 1000, 480, {180, 0, 640, 480}},  // wider: bars left and right
      {640, 480, 1920, 1080, {240, 0, 1440, 1080}},
      {640, 480, 800, 1000, {0, 200, 800, 600}},  // taller: bars above and below
      {640, 480, 1001, 750, {0, 0, 1000, 750}},   // odd pixel left over
      {640, 480, 100, 2000, {0, 962, 100, 75}},
      {640, 350, 1280, 960, {0, 130, 1280, 700}},  // another screen shape
      {640, 480, 0, 480, {0, 0, 0, 0}},            // a window of no size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dst_w << "x" << c.dst_h);
    const Placement p = place(c.src_w, c.src_h, c.dst_w, c.dst_h);
    EXPECT_EQ(p.x, c.want.x);
    EXPECT_EQ(p.y, c.want.y);
    EXPECT_EQ(p.w, c.want.w);
    EXPECT_EQ(p.h, c.want.h);
  }
}

TEST(SdlPlace, WholeMultiplesKeepTheirPixelsSquare) {
  struct Case {
    int dst_w, dst_h;
    Placement want;
  };
  const Case cases[] = {
      {1920, 1080, {320, 60, 1280, 960}},  // 2x, where the fitted picture is 2.25x
      {3840, 2160, {640, 120, 2560, 1920}},
      {1279, 2000, {319, 760, 640, 480}},  // just under 2x wide
      {640, 480, {0, 0, 640, 480}},
      {600, 480, {0, 15, 600, 450}},  // 1x does not fit: shrunk as usual
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dst_w << "x" << c.dst_h);
    const Placement p = place(640, 480, c.dst_w, c.dst_h, true);
    EXPECT_EQ(p.x, c.want.x);
    EXPECT_EQ(p.y, c.want.y);
    EXPECT_EQ(p.w, c.want.w);
    EXPECT_EQ(p.h, c.want.h);
  }
}

TEST(SdlPlace, LargestScaleThatFitsWithDecorations) {
  struct Case {
    int usable_w, usable_h, scale;
  };
  const Case cases[] = {
      {1600, 1200, 2},    {1920, 1050, 2}, {2560, 1400, 2}, {1920, 1080, 2},
      {2560, 1600, 3},    {3840, 2160, 4}, {7680, 4320, 8}, {15360, 8640, 16},
      {40000, 40000, 16}, {1280, 960, 1},  // the picture fits, its title bar does not
      {1366, 768, 1},     {1280, 1024, 1}, {1024, 768, 1},  {0, 0, 1},
      {600, 400, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_scale(640, 480, c.usable_w, c.usable_h), c.scale) << c.usable_w << "x" << c.usable_h;
  }
}

constexpr std::uint32_t kSentinel = 0xDEADBEEF;

// A destination of w x h 32-bit pixels, rows padded to show that the pitch
// is honoured.
struct Canvas {
  int w, h, pitch;
  std::vector<std::uint8_t> bytes;
  Canvas(int w_, int h_) : w(w_), h(h_), pitch(w_ * 4 + 12) {
    bytes.resize(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) std::memcpy(&bytes[i], &kSentinel, 4);
  }
  std::uint32_t at(int x, int y) const {
    std::uint32_t v;
    std::memcpy(&v,
                &bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
                       static_cast<std::size_t>(x) * 4],
                4);
    return v;
  }
};

std::array<std::uint32_t, 16> test_lut() {
  std::array<std::uint32_t, 16> lut{};
  for (std::uint32_t i = 0; i < 16; ++i) lut[i] = 0x01000000u * (i + 1) + i;
  return lut;
}

std::vector<std::uint8_t> pattern(int w, int h, int seed) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed) * 3 + i / 5) % 16);
  return px;
}

// Every destination pixel inside the placement shows the source pixel its
// position maps to (floor of position times source size over placed size);
// every pixel outside it is left alone.
void expect_nearest(const Canvas& c, const Placement& p, const std::vector<std::uint8_t>& src, int sw,
                    int sh) {
  const auto lut = test_lut();
  int bad = 0;
  for (int y = 0; y < c.h && bad < 5; ++y) {
    for (int x = 0; x < c.w && bad < 5; ++x) {
      std::uint32_t want = kSentinel;
      if (x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h) {
        const int sx = (x - p.x) * sw / p.w;
        const int sy = (y - p.y) * sh / p.h;
        want = lut[src[static_cast<std::size_t>(sy * sw + sx)]];
      }
      if (c.at(x, y) != want) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << c.at(x, y) << ", expected "
                      << want;
        ++bad;
      }
    }
  }
}

TEST(SdlScaler, NearestNeighbourIntoThePlacement) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {
      {8, 6, 16, 12},  // 2x
      {8, 6, 8, 6},    // 1x
      {8, 6, 30, 12},  // pillarbox, 2x
      {8, 6, 13, 17},  // letterbox, not a whole factor
      {8, 6, 5, 4},    // shrunk: some source rows and columns drop out
      {64, 48, 200, 150},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " into " << k.dw << "x" << k.dh);
    const Placement p = place(k.sw, k.sh, k.dw, k.dh);
    Scaler s;
    s.configure(k.sw, k.sh, p);
    Canvas c(k.dw, k.dh);
    const auto src = pattern(k.sw, k.sh, 1);
    const Placement written = s.draw(src.data(), nullptr, test_lut(), c.bytes.data(), c.pitch);
    EXPECT_EQ(written.x, p.x);
    EXPECT_EQ(written.y, p.y);
    EXPECT_EQ(written.w, p.w);
    EXPECT_EQ(written.h, p.h);
    expect_nearest(c, p, src, k.sw, k.sh);
  }
}

// Drawing only what changed since the picture shown gives the same pixels
// as drawing everything, and reports the smallest rectangle around them.
TEST(SdlScaler, ChangedPixelsOnly) {
  struct Case {
    int dw, dh;
  };
  const int sw = 40, sh = 30;
  for (const Case& k : {Case{80, 60}, Case{100, 60}, Case{57, 43}}) {
    SCOPED_TRACE(testing::Message() << k.dw << "x" << k.dh);
    const Placement p = place(sw, sh, k.dw, k.dh);
    Scaler s;
    s.configure(sw, sh, p);
    Canvas c(k.dw, k.dh);
    const auto old = pattern(sw, sh, 1);
    s.draw(old.data(), nullptr, test_lut(), c.bytes.data(), c.pitch);

    // Nothing changed: nothing written.
    EXPECT_EQ(s.draw(old.data(), old.data(), test_lut(), c.bytes.data(), c.pitch).w, 0);

    // Changes on either side of 8-pixel chunks and on the last column.
    auto now = old;
    const int changed[][2] = {{7, 3}, {8, 3}, {39, 12}, {21, 20}};
    for (const auto& xy : changed) now[static_cast<std::size_t>(xy[1] * sw + xy[0])] ^= 5;
    const Placement r = s.draw(now.data(), old.data(), test_lut(), c.bytes.data(), c.pitch);
    expect_nearest(c, p, now, sw, sh);
    // Columns 7..39 and rows 3..20 of the source.
    const auto first = [](int i, int m, int n) { return (i * n + m - 1) / m; };
    EXPECT_EQ(r.x, p.x + first(7, sw, p.w));
    EXPECT_EQ(r.x + r.w, p.x + first(40, sw, p.w));
    EXPECT_EQ(r.y, p.y + first(3, sh, p.h));
    EXPECT_EQ(r.y + r.h, p.y + first(21, sh, p.h));
  }
}

}  // namespace
// The rectangles sent to the display cover every destination pixel of every
// changed source pixel, and for scattered changes (stars) they stay small:
// about the changed area, far from the bounding box.
TEST(SdlScaler, ChangedRectanglesCoverTheChangesAndLittleElse) {
  const int sw = 640, sh = 480;
  const Placement p = place(sw, sh, 1280, 960);
  Scaler s;
  s.configure(sw, sh, p);
  Canvas c(1280, 960);
  std::vector<std::uint8_t> old(static_cast<std::size_t>(sw * sh), 0);
  s.draw(old.data(), nullptr, test_lut(), c.bytes.data(), c.pitch);
  auto now = old;
  std::vector<std::pair<int, int>> changed;
  for (int i = 0; i < 300; ++i) {  // a star field: single pixels and little crosses
    const int x = 3 + (i * 97) % (sw - 6), y = 3 + (i * 61) % (sh - 6);
    for (const auto& o : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}}) {
      if (i % 3 != 0 && (o.first | o.second) != 0) continue;
      now[static_cast<std::size_t>((y + o.second) * sw + x + o.first)] = 15;
      changed.push_back({x + o.first, y + o.second});
    }
  }
  std::vector<Placement> rects;
  s.draw(now.data(), old.data(), test_lut(), c.bytes.data(), c.pitch, &rects);
  ASSERT_FALSE(rects.empty());
  long area = 0;
  for (const Placement& r : rects) area += static_cast<long>(r.w) * r.h;
  for (const auto& [x, y] : changed) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        const int X = p.x + 2 * x + dx, Y = p.y + 2 * y + dy;
        const bool covered = std::any_of(rects.begin(), rects.end(), [&](const Placement& r) {
          return X >= r.x && X < r.x + r.w && Y >= r.y && Y < r.y + r.h;
        });
        ASSERT_TRUE(covered) << "source pixel " << x << "," << y;
      }
    }
  }
  EXPECT_LT(area, 40 * static_cast<long>(changed.size()) * 4) << rects.size() << " rectangles";
  // Everything changing is one rectangle over the picture.
  std::vector<std::uint8_t> all(now.size(), 9);
  s.draw(all.data(), now.data(), test_lut(), c.bytes.data(), c.pitch, &rects);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].w, p.w);
  EXPECT_EQ(rects[0].h, p.h);
}

namespace {

// Sharp scaling, one axis: each source index shows as a run of whole
// destination pixels of its own, the runs of all indices the same length
// within one, joined by blends of the two neighbours only.
TEST(SdlSharp, EveryRowAndColumnIsTheSameHeightWithinOnePixel) {
  const struct {
    int n, d;
  } cases[] = {
      {480, 1080}, {640, 1440},  // 1920 x 1080 fullscreen: 2.25x
      {480, 2160}, {640, 2880},  // 4K: 4.5x
      {350, 1080}, {350, 2160},  // the 350-line screen at 4:3
      {480, 1000}, {640, 641},  {480, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " into " << c.d);
    const Scaler::Axis a = Scaler::sharp_axis(c.n, c.d);
    std::vector<int> pure(static_cast<std::size_t>(c.n), 0);
    std::vector<double> weight(static_cast<std::size_t>(c.n), 0);
    int last = 0;
    for (int i = 0; i < c.d; ++i) {
      const int s = a.src[static_cast<std::size_t>(i)];
      const int w = a.weight[static_cast<std::size_t>(i)];
      ASSERT_GE(s, last);  // in order
      ASSERT_LE(s, last + 1);
      ASSERT_GE(w, 0);
      ASSERT_LT(w, 256);
      if (w == 0) {
        ++pure[static_cast<std::size_t>(s)];
      } else {
        ASSERT_LT(s + 1, c.n);  // a blend of s and its neighbour s + 1
        weight[static_cast<std::size_t>(s) + 1] += w / 256.0;
      }
      weight[static_cast<std::size_t>(s)] += (256 - w) / 256.0;
      last = s;
    }
    EXPECT_EQ(last, c.n - 1);
    const auto [lo, hi] = std::minmax_element(pure.begin(), pure.end());
    // From 2x up, at least the whole factor less one pixel of each is its own;
    // just above 1x most pixels are slight blends of two neighbours.
    if (c.d >= 2 * c.n) {
      EXPECT_GE(*lo, c.d / c.n - 1);
      EXPECT_LE(*hi - *lo, 1);
    }
    // The visible sizes (blends counted by their share) differ by under one.
    const auto [wlo, whi] = std::minmax_element(weight.begin(), weight.end());
    EXPECT_LT(*whi - *wlo, 1.0);
  }
}

// The sharp picture of stripes: every pixel is a palette colour or a blend of
// the two neighbouring stripes' colours, changed pixels drawn alone give the
// same picture as a whole repaint, and the rectangles sent cover them.
TEST(SdlSharp, OnlyPaletteColoursOrBlendsOfNeighboursAndChangesMatchARepaint) {
  const struct { int sw, sh, dw, dh; } cases[] = {{64, 48, 144, 108}, {64, 35, 144, 108}, {40, 30, 57, 43}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " into " << k.dw << "x" << k.dh);
    const Placement p = place(4, 3, k.dw, k.dh);
    Scaler s;
    s.configure(k.sw, k.sh, p, true);
    ASSERT_TRUE(s.blends());
    const auto lut = test_lut();
    // Rows of one colour each: only vertical neighbours can blend.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(k.sw * k.sh));
    for (int y = 0; y < k.sh; ++y) {
      for (int x = 0; x < k.sw; ++x)
        rows[static_cast<std::size_t>(y * k.sw + x)] = static_cast<std::uint8_t>(y % 16);
    }
    Canvas c(k.dw, k.dh);
    s.draw(rows.data(), nullptr, lut, c.bytes.data(), c.pitch);
    const Scaler::Axis ya = Scaler::sharp_axis(k.sh, p.h);
    for (int y = 0; y < p.h; ++y) {
      const int sy = ya.src[static_cast<std::size_t>(y)];
      const std::uint32_t top = lut[static_cast<std::size_t>(sy % 16)];
      const std::uint32_t below = lut[static_cast<std::size_t>((sy + 1) % 16)];
      for (int x = 0; x < p.w; ++x) {
        const std::uint32_t v = c.at(p.x + x, p.y + y);
        if (v == top) continue;
        // Each channel between the two neighbours' channels.
        for (int sh = 0; sh < 32; sh += 8) {
          const int ch = static_cast<int>((v >> sh) & 255), a = static_cast<int>((top >> sh) & 255),
                    b = static_cast<int>((below >> sh) & 255);
          ASSERT_TRUE(ch >= std::min(a, b) && ch <= std::max(a, b)) << x << "," << y;
        }
        ASSERT_GT(ya.weight[static_cast<std::size_t>(y)], 0) << "a blend inside a row, " << x << "," << y;
      }
    }

    // Changes drawn alone.
    const auto old = pattern(k.sw, k.sh, 1);
    Canvas whole(k.dw, k.dh), step(k.dw, k.dh);
    s.draw(old.data(), nullptr, lut, step.bytes.data(), step.pitch);
    auto now = old;
    for (const auto& xy : {std::pair{0, 0}, std::pair{7, 3}, std::pair{8, 3}, std::pair{k.sw - 1, k.sh - 1},
                           std::pair{21, 20}}) {
      now[static_cast<std::size_t>(xy.second * k.sw + xy.first)] ^= 5;
    }
    std::vector<Placement> rects;
    std::vector<std::uint8_t> before = step.bytes;
    s.draw(now.data(), old.data(), lut, step.bytes.data(), step.pitch, &rects);
    s.draw(now.data(), nullptr, lut, whole.bytes.data(), whole.pitch);
    int differ = 0;
    for (int y = 0; y < k.dh; ++y) {
      for (int x = 0; x < k.dw; ++x) {
        if (x < p.x || x >= p.x + p.w || y < p.y || y >= p.y + p.h) continue;
        EXPECT_EQ(step.at(x, y), whole.at(x, y)) << x << "," << y;
        if (std::memcmp(&step.bytes[static_cast<std::size_t>(y * step.pitch + x * 4)],
                        &before[static_cast<std::size_t>(y * step.pitch + x * 4)], 4) == 0) {
          continue;
        }
        ++differ;
        const bool covered = std::any_of(rects.begin(), rects.end(), [&](const Placement& r) {
          return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        });
        ASSERT_TRUE(covered) << "changed pixel " << x << "," << y << " not sent";
      }
    }
    EXPECT_GT(differ, 0);
  }
}

}  // namespace
}  // namespace kalvex::plat::sdl
#endif
