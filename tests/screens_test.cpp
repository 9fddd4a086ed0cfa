// The intro, the Be-Ready step and the status line: in-process calls for the
// exact drawing, headless shots for what the whole game shows frame by frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/screens.h"
#include "platform/draw/raster.h"
#include "platform/os/png.h"
#include "player/sight.h"
#include "support/game_fixture.h"
#include "tests/support/trace.h"

namespace kalvex {
namespace {

using testing::GameTest;

// A screen's colour indices, from the in-process screen or from a shot.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  int at(int x, int y) const {
    return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
  }
};

Picture grab(const plat::Surface& s) { return {s.width, s.height, s.px}; }

Picture load_shot(const test::Run& run, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", frame);
  plat::Image img;
  std::string err;
  Picture p;
  if (!plat::read_png((run.dir / name).string(), img, err)) {
    ADD_FAILURE() << "shot " << frame << ": " << err;
    return p;
  }
  p.w = img.width;
  p.h = img.height;
  p.px.assign(img.px.begin(), img.px.end());
  return p;
}

// Glyph pixels of `text` centred on (x, y) in the 8 x 8 font: how many of its
// set bits show `color`, out of how many.
struct Hits {
  int hit = 0, total = 0;
  bool all() const { return total > 0 && hit == total; }
  bool few() const { return 4 * hit < total; }
};

Hits text_hits(const Picture& p, int x, int y, const char* text, int color) {
  Hits h;
  const int n = static_cast<int>(std::strlen(text));
  const int left = x - 4 * n, top = y - 4;
  for (int i = 0; i < n; ++i) {
    const auto& g = plat::glyph(static_cast<unsigned char>(text[i]));
    for (int r = 0; r < 8; ++r) {
      for (int col = 0; col < 8; ++col) {
        if ((g[static_cast<std::size_t>(r)] & (0x80u >> col)) == 0) continue;
        ++h.total;
        h.hit += p.at(left + 8 * i + col, top + r) == color;
      }
    }
  }
  return h;
}

// Console cells from column `col` (from 1) of the top text row: every pixel of
// every 8 x 16 cell is the glyph, doubled in height, in white on black.
::testing::AssertionResult cells_show(const Picture& p, int col, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& g = plat::glyph(static_cast<unsigned char>(text[i]));
    const int x0 = (col - 1 + static_cast<int>(i)) * 8;
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 8; ++c) {
        const int want = (g[static_cast<std::size_t>(r / 2)] & (0x80u >> c)) != 0 ? 15 : 0;
        if (p.at(x0 + c, r) != want) {
          return ::testing::AssertionFailure()
                 << "cell " << col + static_cast<int>(i) << " ('" << text[i] << "') pixel (" << x0 + c << ","
                 << r << ") is " << p.at(x0 + c, r) << ", not " << want;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::string status_text(double score, int level) {
  char s[128];
  std::snprintf(s, sizeof s, "  Score:%6.0f    ***KALVEX***      Level:%3d  ", score, level / 2);
  return s;
}

// Every pixel of the outline of (l, t)-(r, b) has colour `color`.
::testing::AssertionResult outline_is(const Picture& p, int l, int t, int r, int b, int color) {
  auto bad = [&](int x, int y) {
    return ::testing::AssertionFailure()
           << "(" << x << "," << y << ") is " << p.at(x, y) << ", not " << color << " on the outline (" << l
           << "," << t << ")-(" << r << "," << b << ")";
  };
  for (int x = l; x <= r; ++x) {
    if (p.at(x, t) != color) return bad(x, t);
    if (p.at(x, b) != color) return bad(x, b);
  }
  for (int y = t; y <= b; ++y) {
    if (p.at(l, y) != color) return bad(l, y);
    if (p.at(r, y) != color) return bad(r, y);
  }
  return ::testing::AssertionSuccess();
}

// ---- status line, in-process ---------------------------------------------------

class StatusLine : public GameTest {};

// The text sits in columns 18..64 of the top row whatever the score's sign,
// and the cells left and right of it are never written.
TEST_F(StatusLine, ScoreAndLevelText) {
  struct Case {
    float score;
    std::int16_t level;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, 2, "  Score:     0    ***KALVEX***      Level:  1  "},
      {-40.0f, 3, "  Score:   -40    ***KALVEX***      Level:  1  "},
      {1234.0f, 4, "  Score:  1234    ***KALVEX***      Level:  2  "},
      {-99999.0f, 5, "  Score:-99999    ***KALVEX***      Level:  2  "},
      {999999.0f, 41, "  Score:999999    ***KALVEX***      Level: 20  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cls(4);
    poang = c.score;
    level = c.level;
    liv = 0;
    ledtext();
    const Picture p = grab(screen());
    ASSERT_EQ(std::strlen(c.text), 47u);
    EXPECT_TRUE(cells_show(p, 18, c.text));
    int untouched = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 136; ++x) untouched += p.at(x, y) == 4;
      for (int x = 512; x < 640; ++x) untouched += p.at(x, y) == 4;
    }
    EXPECT_EQ(untouched, 16 * (136 + 128));
  }
}

// Four draws an icon, in the order pattern, vertical radius, horizontal
// radius, centre y; each icon an ellipse outlined in 1 and filled with the
// drawn pattern of 9, at x = 30 + 10 i.
TEST_F(StatusLine, LifeIcons) {
  for (std::int16_t lives : {0, 3, 10}) {
    for (std::uint32_t seed : {1u, 2024u}) {
      SCOPED_TRACE(::testing::Message() << "liv " << lives << " seed " << seed);
      cls(0);
      liv = lives;
      srand(seed);
      ledtext();
      const int next = rand();
      const Picture p = grab(screen());

      plat::Surface want;
      want.resize(640, 480);
      srand(seed);
      for (int i = 0; i < lives; ++i) {
        const int pattern = random(3) + 1;
        const int yr = random(3) + 1;
        const int xr = random(3) + 1;
        const int y = random(3) + 5;
        plat::fill_ellipse(want, 30 + 10 * i, y, xr, yr, *plat::fill_pattern(pattern), 9, 0, 1);
      }
      EXPECT_EQ(rand(), next) << "ledtext made other draws than four an icon";

      int differ = 0, stray = 0;
      std::vector<int> per_icon(10, 0);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 136; ++x) {
          const int v = p.at(x, y);
          differ += v != want.at(x, y);
          if (v == 0) continue;
          const int i = (x - 25) / 10;  // icon i covers 30 + 10 i - 3 .. + 3
          const bool in_box = x >= 27 && i < lives && x - (30 + 10 * i) >= -3 && x - (30 + 10 * i) <= 3 &&
                              y >= 2 && y <= 10 && (v == 1 || v == 9);
          if (in_box) {
            ++per_icon[static_cast<std::size_t>(i)];
          } else {
            ++stray;
          }
        }
      }
      EXPECT_EQ(differ, 0);
      EXPECT_EQ(stray, 0);
      for (int i = 0; i < lives; ++i) EXPECT_GT(per_icon[static_cast<std::size_t>(i)], 0) << "icon " << i;
    }
  }
}

// Nothing but a full-screen clear removes an icon: the icon of a lost ship stays.
TEST_F(StatusLine, LostShipIconStays) {
  liv = 3;
  ledtext();
  liv = 2;
  ledtext();
  int third = 0;
  for (int y = 2; y <= 10; ++y)
    for (int x = 47; x <= 53; ++x) third += px(x, y) != 0;
  EXPECT_GT(third, 0);
}

// ---- Be-Ready step, in-process -------------------------------------------------

class BeReady : public GameTest {
 protected:
  Picture after_step(float sx, float sy, std::int16_t from) {
    cls(0);
    shipx = sx;
    shipy = sy;
    setcolor(1);
    setfillstyle(8, 9);
    rita_skepp();
    start = from;
    hast = -62.0f;
    starta();
    return grab(screen());
  }
};

// One frame: the markers at the old place erased, the sight back at the
// centre with its markers, "Be Ready" at the centre; the 29th frame opens the
// gate and leaves only the cleared screen with the status line.
TEST_F(BeReady, StepDrawsAtTheCentreAndTheLastFrameClears) {
  const Picture moved = after_step(100.0f, 150.0f, 1);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(shipx, 319.0f);
  EXPECT_EQ(shipy, 239.0f);
  EXPECT_EQ(hast, -62.0f);
  const Picture centred = after_step(319.0f, 239.0f, 1);
  EXPECT_TRUE(moved.px == centred.px) << "the markers at (100, 150) were not erased";
  EXPECT_TRUE(text_hits(centred, 319, 239, "Be Ready", 15).all());
  // The four marker lines, drawn over their bars.
  for (int y = 463; y <= 477; ++y) EXPECT_EQ(centred.at(319, y), 1) << "bottom, y " << y;
  for (int y = 18; y <= 31; ++y) EXPECT_EQ(centred.at(319, y), 1) << "top, y " << y;
  for (int x = 2; x <= 13; ++x) EXPECT_EQ(centred.at(x, 239), 1) << "left, x " << x;
  for (int x = 626; x <= 637; ++x) EXPECT_EQ(centred.at(x, 239), 1) << "right, x " << x;

  const Picture next_to_last = after_step(319.0f, 239.0f, 28);
  EXPECT_EQ(start, 29);
  EXPECT_EQ(hast, -62.0f);
  EXPECT_TRUE(next_to_last.px == centred.px);

  liv = 0;
  const Picture last = after_step(319.0f, 239.0f, 29);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(hast, -2.0f);
  cls(0);
  ledtext();
  EXPECT_TRUE(last.px == grab(screen()).px) << "the last frame is not a cleared screen with the status line";
}

// ---- whole runs, from shots ----------------------------------------------------

struct Shots {
  test::Run run;
  std::map<int, Picture> pic;
  const Picture& at(int frame) const { return pic.at(frame); }
  const test::Json& trace(int frame) const { return run.frames.at(static_cast<std::size_t>(frame - 1)); }
};

// The intro, the instruction screen until tick 200, then play, on the screen
// of `mode`; shots of the frames that begin and end each phase. One run per
// mode serves every test below.
// Takes the mode as a plain string: a std::string argument made from a
// literal would be a temporary that the returned reference seems to outlive.
const Shots& play_run(const char* mode) {
  static std::map<std::string, Shots> cache;
  auto it = cache.find(mode);
  if (it != cache.end()) return it->second;
  const std::vector<int> frames = {1, 50, 51, 100, 101, 150, 151, 200, 210, 229, 300, 350, 351, 472};
  std::string list;
  for (int f : frames) {
    if (!list.empty()) list += ',';
    list += std::to_string(f);
  }
  Shots s;
  s.run = test::run_headless({"--frames", "480", "--mode", mode, "--shot", list}, "200 space\n");
  EXPECT_EQ(s.run.status, 0) << s.run.err;
  EXPECT_EQ(s.run.frames.size(), 480u);
  for (int f : frames) s.pic[f] = load_shot(s.run, f);
  return cache[mode] = std::move(s);
}

struct Mode {
  const char* name;
  int w, h;  // getmaxx(), getmaxy()
};
constexpr Mode kModes[] = {{"vga", 639, 479}, {"ega", 639, 349}};

// The frame's three lines and the status text, on both screen sizes, in
// Be-Ready and action frames alike; the status level is level / 2.
TEST(Screens, FrameAndStatusLineOnBothScreenSizes) {
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    const Shots& s = play_run(m.name);
    for (int f : {210, 229, 300, 350, 351, 472}) {
      SCOPED_TRACE(::testing::Message() << "frame " << f);
      const Picture& p = s.at(f);
      ASSERT_EQ(p.w, m.w + 1);
      ASSERT_EQ(p.h, m.h + 1);
      EXPECT_TRUE(outline_is(p, 0, 16, m.w, m.h, 1));
      EXPECT_TRUE(outline_is(p, 1, 17, m.w - 1, m.h - 1, 9));
      EXPECT_TRUE(outline_is(p, 2, 18, m.w - 2, m.h - 2, 1));
      const auto& t = s.trace(f);
      EXPECT_TRUE(cells_show(p, 18, status_text(t["poang"].d(), static_cast<int>(t["level"].i()))));
    }
  }
  // Level 2 and 3 show as 1, level 4 as 2.
  const Shots& vga = play_run("vga");
  EXPECT_EQ(vga.trace(350)["level"].i(), 2);
  EXPECT_EQ(vga.trace(351)["level"].i(), 3);
  EXPECT_EQ(vga.trace(472)["level"].i(), 4);
  EXPECT_TRUE(cells_show(vga.at(351), 18 + 36, "Level:  1  "));
  EXPECT_TRUE(cells_show(vga.at(472), 18 + 36, "Level:  2  "));
}

// "Be Ready" at the centre through the phase; its last frame leaves a cleared
// play area.
TEST(Screens, BeReadyAtTheCentre) {
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    const Shots& s = play_run(m.name);
    const int cx = m.w / 2, cy = m.h / 2;
    EXPECT_TRUE(text_hits(s.at(210), cx, cy, "Be Ready", 15).all());
    EXPECT_TRUE(text_hits(s.at(200), cx, cy, "Be Ready", 15).few());
    int lit = 0;
    const Picture& last = s.at(229);
    for (int y = 19; y <= m.h - 3; ++y)
      for (int x = 3; x <= m.w - 3; ++x) lit += last.at(x, y) != 0;
    EXPECT_EQ(lit, 0);
  }
}

// 50 frames of stars, 50 with the title and the caption, 50 of stars after a
// clear, then the instruction screen's eight texts.
TEST(Screens, IntroThenInstructions) {
  struct Line {
    const char* text;
    int dy;
  };
  const Line instructions[] = {
      {"How To Play:", -80},
      {"Use The Arrows And Space", -60},
      {"Shoot Down:", -20},
      {"RED Ships (The Enemy)", 0},
      {"GREEN Ships (Extra Life)", 20},
      {"Other Ships (But Don't Kill BLUE Ships)", 40},
      {"Meteors (For Fun)", 60},
      {"Press A Key To Begin", 100},
  };
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    const Shots& s = play_run(m.name);
    const int cx = m.w / 2, cy = m.h / 2;
    const char* title = "***KALVEX***";
    const int title_left = cx - 4 * 12, title_right = cx + 4 * 12 - 1;
    auto white = [](const Picture& p) {
      int n = 0;
      for (auto v : p.px) n += v == 15;
      return n;
    };
    // No star is white before its 82nd frame: the first 50 frames show no white.
    EXPECT_EQ(white(s.at(1)), 0);
    EXPECT_EQ(white(s.at(50)), 0);

    // Frame 51: every white pixel is the title or the caption on the row band
    // centred on cy; the caption is centred on cx.
    const Picture& first = s.at(51);
    EXPECT_TRUE(text_hits(first, cx, cy - 50, title, 15).all());
    std::vector<std::pair<int, int>> caption;
    int stray = 0;
    for (int y = 0; y < first.h; ++y) {
      for (int x = 0; x < first.w; ++x) {
        if (first.at(x, y) != 15) continue;
        if (y >= cy - 54 && y <= cy - 47 && x >= title_left && x <= title_right) continue;
        if (y >= cy - 4 && y <= cy + 3) {
          caption.emplace_back(x, y);
        } else {
          ++stray;
        }
      }
    }
    EXPECT_EQ(stray, 0);
    ASSERT_FALSE(caption.empty());
    int lo = first.w, hi = -1;
    for (auto [x, y] : caption) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    EXPECT_LE(std::abs(lo + hi - 2 * cx), 8) << "caption spans " << lo << ".." << hi;

    auto caption_hits = [&](const Picture& p) {
      Hits h;
      for (auto [x, y] : caption) {
        ++h.total;
        h.hit += p.at(x, y) == 15;
      }
      return h;
    };
    EXPECT_TRUE(text_hits(s.at(100), cx, cy - 50, title, 15).all());
    EXPECT_TRUE(caption_hits(s.at(100)).all());
    // Cleared by the start of frame 101 (the caption's row holds an
    // instruction from frame 151 on).
    for (int f : {101, 150}) {
      EXPECT_TRUE(text_hits(s.at(f), cx, cy - 50, title, 15).few()) << "frame " << f;
      EXPECT_TRUE(caption_hits(s.at(f)).few()) << "frame " << f;
    }
    EXPECT_TRUE(text_hits(s.at(151), cx, cy - 50, title, 15).few());
    for (const Line& l : instructions) {
      EXPECT_TRUE(text_hits(s.at(150), cx, cy + l.dy, l.text, 15).few()) << l.text;
      EXPECT_TRUE(text_hits(s.at(151), cx, cy + l.dy, l.text, 15).all()) << l.text;
      EXPECT_TRUE(text_hits(s.at(200), cx, cy + l.dy, l.text, 15).all()) << l.text;
    }
    EXPECT_EQ(s.trace(150)["kill"].i(), 1);
    EXPECT_EQ(s.trace(151)["kill"].i(), 0);
    EXPECT_EQ(s.trace(151)["start"].i(), 1);
  }
}

// The game-over screen: its two texts, no life icons, the level raised to 5
// and shown as 2, the frame and the status line.
TEST(Screens, GameOver) {
  const auto run = test::run_headless({"--frames", "305", "--shot", "302,305"}, "200 space\n300 0\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 305u);
  for (int f : {302, 305}) {
    SCOPED_TRACE(::testing::Message() << "frame " << f);
    const auto& t = run.frames[static_cast<std::size_t>(f - 1)];
    ASSERT_EQ(t["kill"].i(), 3);
    ASSERT_EQ(t["level"].i(), 5);
    const Picture p = load_shot(run, f);
    ASSERT_EQ(p.h, 480);
    EXPECT_TRUE(text_hits(p, 319, 239 - 50, "Game Over", 15).all());
    EXPECT_TRUE(text_hits(p, 319, 239, "Play Again? (Y/N)", 15).all());
    EXPECT_TRUE(cells_show(p, 18, status_text(t["poang"].d(), 5)));
    EXPECT_TRUE(cells_show(p, 18 + 36, "Level:  2  "));
    int icons = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 136; ++x) icons += p.at(x, y) != 0;
    EXPECT_EQ(icons, 0);
    EXPECT_TRUE(outline_is(p, 0, 16, 639, 479, 1));
    EXPECT_TRUE(outline_is(p, 1, 17, 638, 478, 9));
    EXPECT_TRUE(outline_is(p, 2, 18, 637, 477, 1));
  }
}

// From the trace: 29 Be-Ready frames (start 2..29, then 0 in the 29th) with
// the sight at the centre, at the start of the game and after a lost ship;
// the last one raises hast by 60.
TEST(Screens, BeReadyLastsTwentyNineFrames) {
  const auto run = test::run_headless({"--frames", "900"}, "200 space\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 900u);
  auto frame = [&](int f) -> const test::Json& { return run.frames[static_cast<std::size_t>(f - 1)]; };
  std::vector<int> phase_starts = {201};  // the first frame of each Be-Ready phase
  for (int f = 201; f < 870 && phase_starts.size() < 2; ++f) {
    if (frame(f)["kill"].i() == 2 && frame(f)["liv"].i() >= 0) phase_starts.push_back(f + 1);
  }
  ASSERT_EQ(phase_starts.size(), 2u) << "no ship was lost in 900 frames";
  for (int first : phase_starts) {
    SCOPED_TRACE(::testing::Message() << "Be-Ready from frame " << first);
    EXPECT_EQ(frame(first - 1)["start"].i(), first == 201 ? 1 : 0);
    const float hast = frame(first)["hast"].f();
    for (int k = 0; k < 29; ++k) {
      const auto& t = frame(first + k);
      EXPECT_EQ(t["start"].i(), k < 28 ? k + 2 : 0) << "frame " << first + k;
      EXPECT_EQ(t["shipx"].f(), 319.0f);
      EXPECT_EQ(t["shipy"].f(), 239.0f);
      EXPECT_EQ(t["hast"].f(), k < 28 ? hast : static_cast<float>(static_cast<double>(hast) + 60.0));
    }
    EXPECT_EQ(frame(first + 29)["start"].i(), 0);
  }
}

}  // namespace
}  // namespace kalvex
