// Each drawing primitive on a 640 x 480 surface, every pixel changing at each
// draw (the colour alternates) and, in the Again cases, none (the same draw
// repeated). items_per_second counts the shape's pixels: 1e9 / that is the
// cost of a pixel in ns, whose target is at most 1 ns plus a small constant a
// draw.
#include <benchmark/benchmark.h>

#include <functional>

#include "platform/draw/fill_patterns.h"
#include "platform/draw/raster.h"

namespace {

using namespace kalvex::plat;

using Draw = std::function<void(Surface&, int colour)>;

// The pixels a draw covers: those that change on a black surface.
long pixels_of(const Draw& draw) {
  Surface s;
  s.resize(640, 480);
  draw(s, 15);
  long n = 0;
  for (auto p : s.px) n += p != 0;
  return n;
}

void run(benchmark::State& state, const Draw& draw, bool again) {
  Surface s;
  s.resize(640, 480);
  const long pixels = pixels_of(draw);
  int c = 0;
  for (auto _ : state) {
    draw(s, again ? 9 : 9 + (c++ & 1));
    benchmark::DoNotOptimize(s.px.data());
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["pixels"] = static_cast<double>(pixels);
}

const Pattern& solid() { return *fill_pattern(kalvex::SOLID_FILL); }
const Pattern& hatch() { return *fill_pattern(kalvex::XHATCH_FILL); }

const struct {
  const char* name;
  Draw draw;
} kCases[] = {
    {"LineSloped", [](Surface& s, int c) { draw_line(s, 10, 20, 629, 451, c); }},
    {"LineSteep", [](Surface& s, int c) { draw_line(s, 100, 5, 333, 474, c); }},
    {"LineHorizontal", [](Surface& s, int c) { draw_line(s, 10, 240, 629, 240, c); }},
    {"LineVertical", [](Surface& s, int c) { draw_line(s, 320, 5, 320, 474, c); }},
    {"LineShort", [](Surface& s, int c) { draw_line(s, 314, 239, 318, 239, c); }},
    {"Rectangle", [](Surface& s, int c) { draw_rectangle(s, 0, 16, 639, 479, c); }},
    {"BarSolid", [](Surface& s, int c) { fill_bar(s, 20, 40, 619, 449, solid(), c, 0); }},
    {"BarHatch", [](Surface& s, int c) { fill_bar(s, 20, 40, 619, 449, hatch(), c, 0); }},
    {"BarMarker", [](Surface& s, int c) { fill_bar(s, 317, 477, 321, 466, hatch(), c, 0); }},
    {"EllipseOutline", [](Surface& s, int c) { draw_ellipse(s, 320, 240, 0, 360, 200, 150, c); }},
    {"EllipseOutlineSmall", [](Surface& s, int c) { draw_ellipse(s, 320, 240, 0, 360, 9, 8, c); }},
    {"FillEllipse", [](Surface& s, int c) { fill_ellipse(s, 320, 240, 200, 150, solid(), c, 0, c ^ 1); }},
    {"FillEllipseSmall", [](Surface& s, int c) { fill_ellipse(s, 320, 240, 10, 10, solid(), c, 0, c ^ 1); }},
    {"Text",
     [](Surface& s, int c) {
       draw_text(s, 319, 239, "Shoot Down the Enemy! (Red Ships)", c, kCenterText, kCenterText);
     }},
    {"CellLine",
     [](Surface& s, int c) {
       for (int col = 0; col < 80; ++col)
         draw_cell(s, col, 0, static_cast<unsigned char>('A' + col % 26), c, c ^ 1);
     }},
    {"Clear", [](Surface& s, int c) { s.fill(c); }},
};

const bool kRegistered = [] {
  for (const auto& k : kCases) {
    benchmark::RegisterBenchmark((std::string("BM_Primitive/") + k.name).c_str(),
                                 [&k](benchmark::State& st) { run(st, k.draw, false); });
    benchmark::RegisterBenchmark((std::string("BM_PrimitiveAgain/") + k.name).c_str(),
                                 [&k](benchmark::State& st) { run(st, k.draw, true); });
  }
  return true;
}();

}  // namespace
