// The drawing primitives on a 640 x 480 surface: shapes far larger than the
// screen (their cost must be that of the part on the screen) and a typical
// small frame of the game's drawing.
#include <benchmark/benchmark.h>

#include "platform/draw/raster.h"

namespace {

using namespace kalvex::plat;

Surface screen() {
  Surface s;
  s.resize(640, 480);
  return s;
}

const Pattern& solid() { return *fill_pattern(kalvex::SOLID_FILL); }

// A disc of radius 30000 around the top-left corner: the whole screen filled.
void BM_FillEllipseHuge(benchmark::State& state) {
  Surface s = screen();
  int c = 0;
  for (auto _ : state) {
    fill_ellipse(s, 0, 0, 30000, 30000, solid(), 1 + (c & 7), 0, 15);
    ++c;
    benchmark::DoNotOptimize(s.px.data());
  }
}
BENCHMARK(BM_FillEllipseHuge);

// The same disc's outline: none of it on the screen, one cheap step a row.
void BM_EllipseOutlineHuge(benchmark::State& state) {
  Surface s = screen();
  for (auto _ : state) {
    draw_ellipse(s, 0, 0, 0, 360, 30000, 30000, 15);
    benchmark::DoNotOptimize(s.px.data());
  }
}
BENCHMARK(BM_EllipseOutlineHuge);

// A line of 60001 steps of which about 480 land on the screen.
void BM_LineHuge(benchmark::State& state) {
  Surface s = screen();
  for (auto _ : state) {
    draw_line(s, -30000, -30000, 30000, 29999, 7);
    benchmark::DoNotOptimize(s.px.data());
  }
}
BENCHMARK(BM_LineHuge);

// A full-screen bar in a pattern.
void BM_BarFullScreen(benchmark::State& state) {
  Surface s = screen();
  int c = 0;
  for (auto _ : state) {
    fill_bar(s, 0, 0, 639, 479, *fill_pattern(kalvex::XHATCH_FILL), 1 + (c & 7), 0);
    ++c;
    benchmark::DoNotOptimize(s.px.data());
  }
}
BENCHMARK(BM_BarFullScreen);

// One frame of play at level 20: 200 stars erased and drawn, 20 objects
// erased and redrawn (attackers, saucers, meteors of sizes 1..12), 20 sight
// steps, the four edge markers, the play-area frame and two centred texts.
void BM_TypicalFrame(benchmark::State& state) {
  Surface s = screen();
  const Pattern& bk = *fill_pattern(kalvex::LTBKSLASH_FILL);
  const Pattern& hatch = *fill_pattern(kalvex::XHATCH_FILL);
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      const int x = 20 + (i * 37 + frame) % 600, y = 40 + (i * 53 + frame) % 410;
      draw_pixel(s, x, y, 0);
      draw_pixel(s, x + 1, y, 15);
    }
    for (int i = 0; i < 20; ++i) {
      const int size = 1 + (i + frame) % 12;
      const int x = 60 + (i * 97 + frame) % 520, y = 60 + (i * 61 + frame) % 360;
      fill_ellipse(s, x, y, size + 3, size + 3, solid(), 0, 0, 0);
      switch (i % 4) {
        case 0:
          fill_ellipse(s, x, y, size + 2, size + 2, solid(), 12, 0, 4);
          draw_ellipse(s, x, y, 0, 360, size + 1, size, 4);
          draw_line(s, x - 4 * size, y, x + 4 * size, y, 4);
          break;
        case 1:
          fill_ellipse(s, x, y, size, size + 1, solid(), 5, 0, 5);
          break;
        case 2:
          fill_ellipse(s, x, y, size + 1, size, solid(), 13, 0, 5);
          break;
        default:
          fill_ellipse(s, x, y, size + 1, size, bk, 6, 0, 0);
          break;
      }
    }
    for (int i = 0; i < 20; ++i) {
      const int sx = 319, sy = 239;
      draw_line(s, sx - 5, sy, sx - 1, sy, 0);
      draw_line(s, sx + 1, sy, sx + 5, sy, 0);
      draw_line(s, sx, sy - 5, sx, sy - 1, 0);
      draw_line(s, sx, sy + 1, sx, sy + 5, 0);
      draw_line(s, sx - 5, sy, sx - 1, sy, 1);
      draw_line(s, sx + 1, sy, sx + 5, sy, 1);
      draw_line(s, sx, sy - 5, sx, sy - 1, 1);
      draw_line(s, sx, sy + 1, sx, sy + 5, 1);
    }
    fill_bar(s, 317, 477, 321, 466, hatch, 9, 0);
    fill_bar(s, 317, 18, 321, 28, hatch, 9, 0);
    fill_bar(s, 2, 237, 13, 241, hatch, 9, 0);
    fill_bar(s, 637, 237, 626, 241, hatch, 9, 0);
    draw_rectangle(s, 15, 32, 624, 469, 7);
    draw_text(s, 319, 239, "Shoot Down the Enemy! (Red Ships)", 15, kCenterText, kCenterText);
    draw_text(s, 319, 100, "***KALVEX***", 14, kCenterText, kCenterText);
    ++frame;
    benchmark::DoNotOptimize(s.px.data());
  }
}
BENCHMARK(BM_TypicalFrame);

// A status line of 40 console cells.
void BM_StatusLineCells(benchmark::State& state) {
  Surface s = screen();
  const char* line = "  Score:   120    ***KALVEX***      Level:  3  ";
  for (auto _ : state) {
    for (int c = 0; line[c] != '\0'; ++c) draw_cell(s, c, 0, static_cast<unsigned char>(line[c]), 7, 0);
    benchmark::DoNotOptimize(s.px.data());
  }
}
BENCHMARK(BM_StatusLineCells);

}  // namespace
