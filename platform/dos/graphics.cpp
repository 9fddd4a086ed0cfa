#include "platform/dos/graphics.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/draw/raster.h"
#include "platform/draw/style_fill.h"
#include "platform/os/system.h"
#include "platform/seam/backend.h"

namespace kalvex {

namespace {

DrawState g;
// The pattern of g.fill_pattern, looked up when that changes rather than at
// every bar.
const plat::Pattern* g_pattern = plat::fill_pattern(SOLID_FILL);

void set(const DrawState& d) {
  g = d;
  g_pattern = plat::fill_pattern(g.fill_pattern);
}

const plat::Pattern& current_pattern() { return *g_pattern; }

// The bars' fills: the game's bars alternate between two styles (the
// markers erased in black and drawn in their hatch), each of which keeps
// its rows' repeats from one bar to the next.
plat::StyleFills g_bar_fills(BLACK);

}  // namespace

void grafik() {
  int width = 0, height = 0;
  std::string error;
  if (!plat::backend().open(width, height, error)) {
    std::printf("Graphics error: %s\n", error.c_str());
    std::printf("Press any key to halt:");
    std::fflush(stdout);
    plat::os::wait_console_key();
    std::printf("\n");
    std::fflush(stdout);
    throw plat::RunEnded{1};
  }
  plat::screen().resize(width, height);
  set(DrawState{});
}

void closegraph() { plat::backend().close(); }

DrawState draw_state() { return g; }
void set_draw_state(const DrawState& d) { set(d); }


void setcolor(int color) { g.color = color & 15; }

// The clear bits of a fill pattern always show colour 0, and the game only
// ever asks for a black background, so there is nothing to set.
void setbkcolor(int) {}

// An unknown pattern number leaves the fill style as it was.
void setfillstyle(int pattern, int color) {
  const plat::Pattern* p = plat::fill_pattern(pattern);
  if (p == nullptr) return;
  g.fill_pattern = pattern;
  g.fill_color = color & 15;
  g_pattern = p;
}

// An unknown justification leaves the setting as it was.
void settextjustify(int horiz, int vert) {
  if (horiz < 0 || horiz > 2 || vert < 0 || vert > 2) return;
  g.hjust = horiz;
  g.vjust = vert;
}

void detail::putpixel_converted(double x, double y, int color) {
  const coord cx = x, cy = y;
  plat::screen().set(cx, cy, color & 15);
}

void line(coord x1, coord y1, coord x2, coord y2) {
  plat::Surface& s = plat::screen();
  if (x1 == x2 && y1 != y2) {
    // A column of a few rows on the screen (the sight's arms) a pixel at a
    // time: the scans and the marked range of a long column cost more than
    // its pixels.
    const int top = std::min<int>(y1, y2), bottom = std::max<int>(y1, y2);
    if (bottom - top < 8 && s.inside(x1, top) && bottom < s.height) {
      s.write_column(x1, top, bottom, static_cast<std::uint8_t>(g.color & 15));
      return;
    }
  }
  plat::draw_line(s, x1, y1, x2, y2, g.color);
}

void rectangle(coord left, coord top, coord right, coord bottom) {
  plat::draw_rectangle(plat::screen(), left, top, right, bottom, g.color);
}

void bar(coord left, coord top, coord right, coord bottom) {
  plat::fill_bar(plat::screen(), left, top, right, bottom,
                 g_bar_fills.get(g.fill_pattern, g.fill_color, current_pattern()));
}

void ellipse(coord x, coord y, int stangle, int endangle, coord xr, coord yr) {
  plat::draw_ellipse(plat::screen(), x, y, stangle, endangle, xr, yr, g.color);
}

void fillellipse(coord x, coord y, coord xr, coord yr) {
  plat::fill_ellipse(plat::screen(), x, y, xr, yr, current_pattern(), g.fill_color, BLACK, g.color);
}

void outtextxy(coord x, coord y, const char* text) {
  plat::draw_text(plat::screen(), x, y, text, g.color, g.hjust, g.vjust);
}

}  // namespace kalvex
