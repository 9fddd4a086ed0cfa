// The surface's span writes against writing the same pixels one at a time.
#include "platform/draw/surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "platform/draw/fill_patterns.h"
#include "platform/draw/raster.h"
#include "platform/draw/style_fill.h"
#include "tools/runner/screen_hash.h"

namespace kalvex::plat {
namespace {

// Every span length from 0 to 80 at every column of a row, on a row
// whose pixels are partly the repeat already, in solid and patterned
// repeats, near the start and the very end of the buffer: the pixels must
// be those of a pixel-by-pixel write, and the dirty flag set exactly when a
// pixel changed.
TEST(SurfaceSpan, MatchesPixelByPixelWrites) {
  std::mt19937 rng(7);
  const std::uint64_t words[] = {0, 0x0909090909090909ull, 0x0001000100010001ull, 0x0F0E0D0C0B0A0908ull};
  for (const std::uint64_t word : words) {
    std::uint8_t bytes[8];
    std::memcpy(bytes, &word, 8);
    for (const int y : {0, 3}) {  // row 3 is the last: spans end at the buffer's end
      for (int x0 = 0; x0 < 90; ++x0) {
        for (int n = 1; x0 + n <= 90 && n <= 80; ++n) {
          Surface s;
          s.resize(90, 4);
          for (auto& p : s.px) {
            // Mostly what the span writes, so that short and late first
            // differences both occur.
            p = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng() % 16) : bytes[rng() % 8];
          }
          Surface ref = s;
          bool changed = false;
          for (int k = 0; k < n; ++k) {
            const std::uint8_t v = bytes[k % 8];
            changed |= ref.at(x0 + k, y) != v;
            ref.write(x0 + k, y, v);
          }
          s.dirty = false;
          s.write_repeat(y, x0, x0 + n - 1, word);
          ASSERT_EQ(s.px, ref.px) << "row " << y << " from " << x0 << ", " << n << " pixels";
          ASSERT_EQ(s.dirty, changed) << "row " << y << " from " << x0 << ", " << n << " pixels";
        }
      }
    }
  }
}

// A whole-surface fill, the same fill again, and a fill of a surface that is
// one pixel off: only changes set the flag.
TEST(SurfaceSpan, FillSetsDirtyOnlyOnChange) {
  Surface s;
  s.resize(640, 480);
  s.fill(3);
  s.dirty = false;
  s.fill(3);
  EXPECT_FALSE(s.dirty);
  s.write(639, 479, 4);
  s.dirty = false;
  s.fill(3);
  EXPECT_TRUE(s.dirty);
  EXPECT_EQ(s.at(639, 479), 3);
  for (auto p : s.px) ASSERT_EQ(p, 3);
}

// Glyph rows of text and cells go eight pixels at a time; a cell at the
// right edge of a surface whose width is not a multiple of 8 is clipped.
TEST(SurfaceSpan, CellsAndTextClipAtAnOddWidth) {
  Surface s;
  s.resize(21, 20);
  draw_cell(s, 2, 0, 'W', 15, 1);  // columns 16..20 on the surface, 21..23 off
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(s.at(x, y), 0);
    const unsigned bits = glyph('W')[static_cast<std::size_t>(y / 2)];
    for (int x = 16; x < 21; ++x)
      ASSERT_EQ(s.at(x, y), (bits & (0x80u >> (x - 16))) != 0 ? 15 : 1) << x << "," << y;
  }
  Surface t;
  t.resize(21, 20);
  draw_text(t, 17, 10, "W", 14, kLeftText, kTopText);  // columns 17..24
  for (int r = 0; r < 8; ++r) {
    const unsigned bits = glyph('W')[static_cast<std::size_t>(r)];
    for (int c = 0; c < 4; ++c) ASSERT_EQ(t.at(17 + c, 10 + r), (bits & (0x80u >> c)) != 0 ? 14 : 0);
  }
}

// The record of changed rows against the pixels: after each drawing call,
// random in kind, place and size (off the edges too), every pixel that
// changed has its row marked, on surfaces of three widths.
TEST(SurfaceRecord, MarksTheRowOfEveryChangedPixel) {
  std::mt19937 rng(5);
  const auto& solid = *fill_pattern(SOLID_FILL);
  const auto& hatch = *fill_pattern(XHATCH_FILL);
  const std::uint64_t reader = Surface::new_reader();
  std::vector<std::uint8_t> record;
  for (const int w : {40, 333, 640}) {
    PatternFill held(hatch, 9, 0);
    Surface s;
    s.resize(w, 200);
    s.take_changes(reader, record);
    const auto coord = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n + 40)) - 20; };
    for (int k = 0; k < 800; ++k) {
      const std::vector<std::uint8_t> before = s.px;
      const int x = coord(w), y = coord(200), x2 = coord(w), y2 = coord(200), c = static_cast<int>(rng() % 16);
      switch (rng() % 11) {
        case 0:
          s.set(x, y, c);
          break;
        case 1:
          draw_line(s, x, y, x2, y2, c);
          break;
        case 2:
          draw_line(s, x, y, x, y2, c);
          break;
        case 3:
          fill_bar(s, x, y, x + static_cast<int>(rng() % 20), y2, rng() % 2 ? solid : hatch, c, 0);
          break;
        case 4:
          fill_bar(s, x, y, x2, y + static_cast<int>(rng() % 4), hatch, c, static_cast<int>(rng() % 16));
          break;
        case 5:
          fill_bar(s, x, y, x + static_cast<int>(rng() % 20), y2, held);
          break;
        case 6:
          draw_cell(s, x / 8, y / 16, static_cast<unsigned char>('A' + rng() % 26), c, static_cast<int>(rng() % 3));
          break;
        case 7:
          draw_text(s, x, y, "KX", c, kLeftText, kTopText);
          break;
        case 8:
          draw_ellipse(s, x, y, static_cast<int>(rng() % 360), 400, static_cast<int>(rng() % 90),
                       static_cast<int>(rng() % 60), c);
          break;
        case 9:
          if (s.inside(x, y) && s.inside(x, y + 7)) s.write_column(x, y, y + static_cast<int>(rng() % 8), c);
          break;
        default:
          fill_ellipse(s, x, y, static_cast<int>(rng() % 90), static_cast<int>(rng() % 60), solid, c, 0, c ^ 1);
          break;
      }
      ASSERT_TRUE(s.take_changes(reader, record));
      for (std::size_t at = 0; at < s.px.size(); ++at) {
        if (s.px[at] == before[at]) continue;
        ASSERT_NE(record[at / static_cast<std::size_t>(w)], 0)
            << w << " wide, call " << k << ", pixel " << at % w << "," << at / w;
      }
    }
  }
}

}  // namespace
}  // namespace kalvex::plat

namespace kalvex::runner {
namespace {

// The hasher's tests run on its plain path and, where the processor has
// them, on its 32-byte vectors: both must give the plain hash.
class ScreenHasherTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !had_) GTEST_SKIP() << "no 32-byte vectors here";
    wide_vectors = GetParam();
  }
  void TearDown() override { wide_vectors = had_; }

 private:
  const bool had_ = wide_vectors;
};
INSTANTIATE_TEST_SUITE_P(Paths, ScreenHasherTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wide" : "Plain"; });

// The kept rows of the hasher against the plain hash, frame after frame of
// random drawing: rows that change, rows that change back, rows met again
// from another start, a full clear, a copy of the surface and a new size.
// Every primitive that keeps the record of changed rows its own way takes
// part.
TEST_P(ScreenHasherTest, EqualsThePlainHashEveryFrame) {
  std::mt19937 rng(3);
  plat::Surface s;
  s.resize(640, 480);
  ScreenHasher hasher;
  const auto& solid = *plat::fill_pattern(SOLID_FILL);
  for (int frame = 0; frame < 300; ++frame) {
    for (int k = 0; k < 20; ++k) {
      const int x = static_cast<int>(rng() % 640), y = static_cast<int>(rng() % 480),
                c = static_cast<int>(rng() % 16);
      switch (rng() % 6) {
        case 0:
          s.set(x, y, c);
          break;
        case 1:
          plat::draw_line(s, x, y, static_cast<int>(rng() % 640), static_cast<int>(rng() % 480), c);
          break;
        case 2:
          plat::fill_bar(s, x, y, x + 5, y + 11, solid, c, 0);
          break;
        case 3:  // columns long and short, over what other columns left
          plat::draw_line(s, x & 7, y, x & 7, static_cast<int>(rng() % 480), c);
          break;
        case 4:
          plat::draw_cell(s, x / 8, y / 16, static_cast<unsigned char>('A' + rng() % 26), c,
                          static_cast<int>(rng() % 3));
          break;
        default:
          plat::fill_ellipse(s, x, y, 6, 4, solid, c, 0, c ^ 1);
          break;
      }
    }
    if (frame % 50 == 49) s.fill(frame % 3);
    ASSERT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size())) << "frame " << frame;
  }
  plat::Surface copy = s;
  copy.set(1, 1, 7);
  ASSERT_EQ(hasher(copy), fnv1a64(copy.px.data(), copy.px.size()));
  ASSERT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size()));
  s.resize(640, 350);
  s.set(5, 5, 3);
  EXPECT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size()));
  // Bytes that no drawing writes, at a row's ends and in its middle.
  for (const std::size_t at : {std::size_t{6}, std::size_t{640 * 7 + 300}, std::size_t{640 * 9 - 1}}) {
    s.px[at] = 200;
    s.touch();
    EXPECT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size())) << at;
    s.px[at] = 0;
    s.touch();
    EXPECT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size())) << at;
  }
}

// Long lines drawn over and put back, frame after frame, as the markers do
// to the play area's frame: the record names their rows while their bytes
// stay the same. Between those frames a line's row really changes, comes
// back to bytes it had before, holds a byte no drawing writes, and is met
// from other starts (the pixels above it change).
TEST_P(ScreenHasherTest, LinesDrawnOverAndPutBackHashAsTheyAre) {
  std::mt19937 rng(5);
  plat::Surface s;
  s.resize(640, 480);
  ScreenHasher hasher;
  const int lines[] = {18, 19, 477};
  for (const int y : lines) s.write_span(y, 0, 639, 9);
  for (int frame = 0; frame < 400; ++frame) {
    const int y = lines[rng() % 3], x = static_cast<int>(rng() % 600);
    switch (rng() % 6) {
      case 0:  // drawn over and put back
      case 1:
        s.write_span(y, x, x + 20, 14);
        s.write_span(y, x, x + 20, 9);
        break;
      case 2:  // a real change, kept for the next frames
        s.write(x, y, static_cast<std::uint8_t>(1 + rng() % 15));
        break;
      case 3:  // back to the line as first drawn
        s.write_span(y, 0, 639, 9);
        break;
      case 4: {  // a byte no drawing writes, for one frame
        const auto kept = s.row(y)[x];
        s.row(y)[x] = 99;
        s.changed(y);
        ASSERT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size())) << "frame " << frame;
        s.row(y)[x] = kept;
        s.changed(y);
        break;
      }
      default:
        break;
    }
    s.write(x, static_cast<int>(rng() % 18), static_cast<std::uint8_t>(rng() % 16));
    ASSERT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size())) << "frame " << frame;
  }
}

// Two hashers taking turns on one surface: each must see the rows changed
// since its own last look, not since the other's.
TEST_P(ScreenHasherTest, TwoReadersOfOneSurfaceEachSeeEveryChange) {
  plat::Surface s;
  s.resize(64, 32);
  ScreenHasher first, second;
  for (int frame = 0; frame < 20; ++frame) {
    s.set(frame, frame % 32, 1 + frame % 15);
    ScreenHasher& reader = frame % 2 == 0 ? first : second;
    ASSERT_EQ(reader(s), fnv1a64(s.px.data(), s.px.size())) << "frame " << frame;
  }
}

// The hasher against the plain hash over random frames of small edits, on
// surfaces of odd sizes: single pixels in colours, bytes of 16 and more
// written through row() (no kept value holds for their row), edits undone
// so that rows come back to what was kept of them, one small picture
// copied to many places, and a surface replaced by another.
TEST_P(ScreenHasherTest, EqualsThePlainHashUnderSmallEdits) {
  std::mt19937 rng(9);
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{1, 1}, Size{13, 7}, Size{64, 3}, Size{100, 41}, Size{333, 50}, Size{640, 480}}) {
    plat::Surface s;
    s.resize(size.w, size.h);
    ScreenHasher hasher;
    const auto n = static_cast<unsigned>(s.px.size());
    if (size.w == 640) {  // a different sparse picture in every 64 pixels
      for (std::size_t at = 0; at < s.px.size(); at += 64) {
        for (int k = 0; k < 4; ++k) s.px[at + rng() % 64] = static_cast<std::uint8_t>(1 + rng() % 15);
      }
      s.touch();
    }
    for (int frame = 0; frame < 200; ++frame) {
      const std::vector<std::uint8_t> before = s.px;
      const int edits = static_cast<int>(rng() % 12);
      for (int e = 0; e < edits; ++e) {
        const unsigned at = rng() % n;
        const int x = static_cast<int>(at) % size.w, y = static_cast<int>(at) / size.w;
        switch (rng() % 8) {
          case 0: {  // a byte no drawing writes
            s.row(y)[x] = static_cast<std::uint8_t>(16 + rng() % 240);
            s.changed(y);
            break;
          }
          case 1:  // the same small picture at another place
            for (int k = 0; k < 3 && x + k < size.w; ++k) s.write(x + k, y, static_cast<std::uint8_t>(5 + k));
            break;
          case 2:
            s.write(x, y, 0);
            break;
          default:
            s.write(x, y, static_cast<std::uint8_t>(rng() % 16));
            break;
        }
      }
      ASSERT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size())) << size.w << "x" << size.h << ", frame " << frame;
      if (rng() % 4 == 0) {  // undone: every byte back as it was, through write()
        for (std::size_t at = 0; at < s.px.size(); ++at) {
          if (s.px[at] != before[at]) {
            s.px[at] = before[at];
            s.changed(static_cast<int>(at / static_cast<std::size_t>(size.w)));
          }
        }
        ASSERT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size())) << size.w << "x" << size.h << ", undone " << frame;
      }
    }
    // Another surface in its place, of the same size, then this one again.
    plat::Surface other;
    other.resize(size.w, size.h);
    other.write(0, 0, 9);
    ASSERT_EQ(hasher(other), fnv1a64(other.px.data(), other.px.size()));
    ASSERT_EQ(hasher(s), fnv1a64(s.px.data(), s.px.size()));
  }
}

}  // namespace
}  // namespace kalvex::runner
