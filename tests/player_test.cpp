#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/state.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
#include "player/input.h"
#include "player/sight.h"
#include "support/game_fixture.h"
#include "tests/support/trace.h"

namespace kalvex {
namespace {

using plat::Keystroke;
using testing::GameTest;

float stepped(float v, double step) { return static_cast<float>(static_cast<double>(v) + step); }

// Up to five pixels where the screen differs from `want`, for the message.
std::string differences(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
  std::string out;
  int shown = 0;
  for (std::size_t p = 0; p < want.size() && shown < 5; ++p) {
    if (got[p] != want[p]) {
      out += " (" + std::to_string(p % 640) + ", " + std::to_string(p / 640) + ") is " +
             std::to_string(got[p]) + " not " + std::to_string(want[p]) + ";";
      ++shown;
    }
  }
  return out;
}

void draw_markers() {
  setcolor(1);
  setfillstyle(8, 9);
  rita_skepp();
}

void erase_markers() {
  setcolor(0);
  setfillstyle(1, 0);
  rita_skepp();
}

// ---- edge markers and the white cross ---------------------------------------------

using Sight = GameTest;

// Where the four markers fall. Lines in colour 1 over bars filled solid in 9,
// so that every pixel of both shows; nothing else is drawn.
TEST_F(Sight, MarkerPixels) {
  struct Box {
    int x0, x1, y0, y1, colour;
  };
  struct Case {
    float x, y;
    std::vector<Box> boxes;  // painted in order
  };
  // clang-format off
  const Case cases[] = {
      {319.0f, 239.0f,
       {{317, 321, 466, 477, 9}, {319, 319, 463, 477, 1}, {317, 321, 18, 28, 9}, {319, 319, 18, 31, 1},
        {2, 13, 237, 241, 9}, {2, 13, 239, 239, 1}, {626, 637, 237, 241, 9}, {626, 637, 239, 239, 1}}},
      {100.9f, 239.0f,
       {{98, 102, 466, 477, 9}, {100, 100, 463, 477, 1}, {98, 102, 18, 28, 9}, {100, 100, 18, 31, 1},
        {2, 13, 237, 241, 9}, {2, 13, 239, 239, 1}, {626, 637, 237, 241, 9}, {626, 637, 239, 239, 1}}},
      {100.9f, 300.6f,
       {{98, 102, 466, 477, 9}, {100, 100, 463, 477, 1}, {98, 102, 18, 28, 9}, {100, 100, 18, 31, 1},
        {2, 13, 298, 302, 9}, {2, 13, 300, 300, 1}, {626, 637, 298, 302, 9}, {626, 637, 300, 300, 1}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    cls(0);
    shipx = c.x;
    shipy = c.y;
    setcolor(1);
    setfillstyle(1, 9);
    rita_skepp();
    std::vector<std::uint8_t> expected(screen().px.size(), 0);
    for (const Box& b : c.boxes)
      for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x)
          expected[static_cast<std::size_t>(y * 640 + x)] = static_cast<std::uint8_t>(b.colour);
    EXPECT_EQ(differences(screen().px, expected), "") << "sight at (" << c.x << ", " << c.y << ")";
  }
}

// The black settings take away exactly what the marker settings drew, so an
// erase, a move and a draw leave only the markers at the new place.
TEST_F(Sight, EraseThenDrawLeavesNoTrace) {
  struct Move {
    float x0, y0, x1, y1;
  };
  const Move moves[] = {
      {319.0f, 239.0f, 319.0f, 239.0f}, {319.0f, 239.0f, 318.3f, 239.0f}, {100.9f, 49.5f, 101.6f, 49.5f},
      {319.0f, 239.0f, 319.0f, 239.7f}, {589.4f, 429.2f, 50.0f, 50.0f},   {49.3f, 300.6f, 49.3f, 299.9f},
  };
  for (const Move& m : moves) {
    const auto where = ::testing::Message()
                       << "(" << m.x0 << ", " << m.y0 << ") to (" << m.x1 << ", " << m.y1 << ")";
    cls(0);
    shipx = m.x0;
    shipy = m.y0;
    draw_markers();
    ASSERT_GT(lit(), 0) << where;
    erase_markers();
    EXPECT_EQ(lit(), 0) << where;
    draw_markers();
    erase_markers();
    shipx = m.x1;
    shipy = m.y1;
    draw_markers();
    const auto moved = screen().px;
    cls(0);
    draw_markers();
    EXPECT_EQ(differences(moved, screen().px), "") << where;
  }
}

// The white cross: arms 1 to 5 pixels off the centre, the centre pixel kept,
// and white left as the drawing colour.
TEST_F(Sight, WhiteCross) {
  for (auto [x, y] : {std::pair{319.0f, 239.0f}, {100.9f, 300.6f}}) {
    cls(7);
    shipx = x;
    shipy = y;
    setcolor(3);
    shoots();
    const int cx = static_cast<int>(x);
    const int cy = static_cast<int>(y);
    std::vector<std::uint8_t> expected(screen().px.size(), 7);
    for (int d = 1; d <= 5; ++d) {
      for (auto [ax, ay] : {std::pair{cx - d, cy}, {cx + d, cy}, {cx, cy - d}, {cx, cy + d}}) {
        expected[static_cast<std::size_t>(ay * 640 + ax)] = 15;
      }
    }
    EXPECT_EQ(differences(screen().px, expected), "") << "sight at (" << x << ", " << y << ")";
    line(10, 100, 20, 100);
    EXPECT_EQ(px(15, 100), 15) << "the drawing colour after the cross";
  }
}

// ---- the player's step ----------------------------------------------------------------

class Input : public GameTest {
 protected:
  void SetUp() override { reset(); }
  // A blank screen, no key, the sight at the centre and the neutral command.
  void reset() {
    reset_game();
    shipx = 319.0f;
    shipy = 239.0f;
    ch = 49;
  }
  static void type(const std::vector<Keystroke>& keys) {
    for (const Keystroke& k : keys) plat::keys().push(k);
  }
};

const Keystroke kLeft = Keystroke::extended(75);
const Keystroke kRight = Keystroke::extended(77);
const Keystroke kUp = Keystroke::extended(72);
const Keystroke kDown = Keystroke::extended(80);
Keystroke key(char c) { return Keystroke::character(static_cast<std::uint8_t>(c)); }

// One poll: the keys waiting, the command kept, the step taken.
TEST_F(Input, OnePollByKeys) {
  struct Case {
    const char* name;
    std::int16_t entry;
    std::vector<Keystroke> keys;
    std::int16_t ch;
    int dx, dy;
    std::int16_t skott = 0;
  };
  const Case cases[] = {
      {"left", 49, {kLeft}, 75, -1, 0},
      {"right", 49, {kRight}, 77, 1, 0},
      {"up", 49, {kUp}, 72, 0, -1},
      {"down", 49, {kDown}, 80, 0, 1},
      {"K (Caps Lock)", 49, {key('K')}, 75, -1, 0},
      {"M", 49, {key('M')}, 77, 1, 0},
      {"H", 49, {key('H')}, 72, 0, -1},
      {"P", 49, {key('P')}, 80, 0, 1},
      {"k is no command", 75, {key('k')}, 75, -1, 0},
      {"left then right in one poll", 49, {kLeft, kRight}, 77, 1, 0},
      {"the opposite arrow", 75, {kRight}, 77, 1, 0},
      {"Esc keeps the command", 75, {Keystroke::character(27)}, 75, -1, 0},
      {"F1 keeps the command", 80, {Keystroke::extended(59)}, 80, 0, 1},
      {"the last code counts", 49, {kRight, key('a')}, 49, 0, 0},
      {"Enter then right: no pause", 75, {Keystroke::character(13), kRight}, 77, 1, 0},
      {"no key, command in force", 72, {}, 72, 0, -1},
      {"no key at the start of a game", 49, {}, 49, 0, 0},
      {"space fires and stops the sight", 75, {key(' ')}, 32, 0, 0, 1},
      {"0 stops the sight", 75, {key('0')}, 48, 0, 0},
  };
  for (const Case& c : cases) {
    reset();
    ch = c.entry;
    type(c.keys);
    game_on();
    EXPECT_EQ(ch, c.ch) << c.name;
    EXPECT_EQ(shipx, stepped(319.0f, 0.7 * c.dx)) << c.name;
    EXPECT_EQ(shipy, stepped(239.0f, 0.7 * c.dy)) << c.name;
    EXPECT_EQ(skott, c.skott) << c.name;
    EXPECT_FALSE(plat::keys().waiting()) << c.name;
  }
}

// A move is made only while the bound is not reached; the test comes before
// the step, so the sight may stop up to one step beyond it.
TEST_F(Input, ArrowsStopAtTheirBounds) {
  struct Case {
    std::int16_t ch;
    float x, y;
    float x1, y1;  // after one call, and still after a second
  };
  const Case cases[] = {
      {75, 50.3f, 239.0f, stepped(50.3f, -0.7), 239.0f},  {75, 50.0f, 239.0f, 50.0f, 239.0f},
      {77, 588.5f, 239.0f, stepped(588.5f, 0.7), 239.0f}, {77, 589.0f, 239.0f, 589.0f, 239.0f},
      {72, 319.0f, 50.3f, 319.0f, stepped(50.3f, -0.7)},  {72, 319.0f, 50.0f, 319.0f, 50.0f},
      {80, 319.0f, 428.5f, 319.0f, stepped(428.5f, 0.7)}, {80, 319.0f, 429.0f, 319.0f, 429.0f},
  };
  for (const Case& c : cases) {
    ch = c.ch;
    shipx = c.x;
    shipy = c.y;
    for (int call = 1; call <= 2; ++call) {
      game_on();
      EXPECT_EQ(shipx, c.x1) << c.ch << " from (" << c.x << ", " << c.y << "), call " << call;
      EXPECT_EQ(shipy, c.y1) << c.ch << " from (" << c.x << ", " << c.y << "), call " << call;
    }
  }
  EXPECT_NEAR(stepped(50.3f, -0.7), 49.6f, 1e-5);

  // From the centre each arrow runs to its bound and stays there.
  struct Walk {
    Keystroke arrow;
    float lo, hi;  // where x (left, right) or y (up, down) ends
  };
  const Walk walks[] = {
      {kLeft, 49.3f, 50.0f}, {kRight, 589.0f, 589.7f}, {kUp, 49.3f, 50.0f}, {kDown, 429.0f, 429.7f}};
  for (const Walk& w : walks) {
    reset();
    type({w.arrow});
    for (int call = 0; call < 1000; ++call) game_on();
    const bool horizontal = w.arrow.scan == 75 || w.arrow.scan == 77;
    const float end = horizontal ? shipx : shipy;
    EXPECT_GE(end, w.lo) << int{w.arrow.scan};
    EXPECT_LE(end, w.hi) << int{w.arrow.scan};
    EXPECT_EQ(horizontal ? shipy : shipx, horizontal ? 239.0f : 319.0f) << int{w.arrow.scan};
    game_on();
    EXPECT_EQ(horizontal ? shipx : shipy, end) << int{w.arrow.scan};
  }
}

// Space while a shot is under way does nothing; while space stays the command,
// the next shot starts by itself on the first call after the shot is over.
TEST_F(Input, SpaceWhileAShotIsUnderWay) {
  ch = 75;
  skott = 5;
  type({key(' ')});
  game_on();
  EXPECT_EQ(ch, 32);
  EXPECT_EQ(skott, 5);
  EXPECT_EQ(shipx, 319.0f);
  for (std::int16_t s : {1, 2, 10}) {
    skott = s;
    game_on();
    EXPECT_EQ(skott, s);
  }
  skott = 0;
  game_on();
  EXPECT_EQ(skott, 1);
  EXPECT_EQ(shipx, 319.0f);
}

// The markers follow the sight, call after call, with nothing of the old ones
// left; the step leaves the marker colours set (lines 1, bars hatched in 9).
TEST_F(Input, MarkersFollowAndSettingsLeftSet) {
  type({kLeft});
  for (int call = 0; call < 20; ++call) game_on();
  line(100, 100, 130, 100);
  bar(200, 200, 231, 231);
  const auto after = screen().px;
  cls(0);
  draw_markers();
  line(100, 100, 130, 100);
  bar(200, 200, 231, 231);
  EXPECT_EQ(differences(after, screen().px), "");
  EXPECT_EQ(px(115, 100), 1);
}

// ---- the pause ----------------------------------------------------------------------

// Runs an action at a given keyboard poll, so that keys can arrive and the
// screen be looked at while the step waits inside its pause.
class PollHook : public plat::HeadlessBackend::Listener {
 public:
  void on_wait(unsigned) override {}
  void on_polled(bool) override {
    ++polls;
    auto it = at.find(polls);
    if (it != at.end()) it->second();
  }
  int polls = 0;
  std::map<int, std::function<void()>> at;
};

class Pause : public GameTest {
 protected:
  Pause() : GameTest(480, &hook_) {}
  void SetUp() override { reset(); }
  void reset() {
    reset_game();
    shipx = 300.0f;
    shipy = 239.0f;
  }
  // The text's box around (319, 219), with a margin.
  static std::vector<int> text_box() {
    std::vector<int> out;
    for (int y = 205; y <= 233; ++y)
      for (int x = 280; x <= 358; ++x) out.push_back(plat::screen().at(x, y));
    return out;
  }
  PollHook hook_;
};

// Enter shows "Pause" in white centred 20 pixels above the centre and holds
// the step; Enter again changes nothing; another key ends it, the text goes,
// and the step goes on: an arrow moves that way, a key that is no command lets
// the earlier one carry on.
TEST_F(Pause, HeldUntilAnotherKey) {
  struct Case {
    const char* name;
    std::int16_t entry;
    Keystroke ends;
    std::int16_t ch;
    float x;
    std::int16_t skott = 0;
  };
  const Case cases[] = {
      {"right arrow", 75, kRight, 77, stepped(300.0f, 0.7)},
      {"Esc", 75, Keystroke::character(27), 75, stepped(300.0f, -0.7)},
      {"a letter", 77, key('z'), 77, stepped(300.0f, 0.7)},
      {"space", 49, key(' '), 32, 300.0f, 1},
  };
  for (const Case& c : cases) {
    reset();
    ch = c.entry;
    plat::keys().push(Keystroke::character(13));
    hook_ = PollHook{};
    std::vector<int> shown, shown_again;
    float x_paused = 0, x_paused_again = 0;
    hook_.at[40] = [&] {
      shown = text_box();
      x_paused = shipx;
      plat::keys().push(Keystroke::character(13));
    };
    hook_.at[90] = [&] {
      shown_again = text_box();
      x_paused_again = shipx;
      plat::keys().push(c.ends);
    };
    game_on();
    const std::vector<int> after = text_box();
    EXPECT_GE(hook_.polls, 90) << c.name << ": the step did not wait in the pause";
    EXPECT_EQ(ch, c.ch) << c.name;
    EXPECT_EQ(shipx, c.x) << c.name;
    EXPECT_EQ(skott, c.skott) << c.name;
    EXPECT_EQ(x_paused, 300.0f) << c.name;
    EXPECT_EQ(x_paused_again, 300.0f) << c.name;
    EXPECT_EQ(after, std::vector<int>(after.size(), 0)) << c.name << ": the text is not erased";
    cls(0);
    setcolor(15);
    outtextxy(319, 219, "Pause");
    EXPECT_EQ(shown, text_box()) << c.name;
    EXPECT_EQ(shown_again, text_box()) << c.name;
  }
}

// ---- whole runs ----------------------------------------------------------------------

// The frames of a run with one key at tick 151: the intro is frames 1..150,
// the instruction screen frame 151, the Be-Ready phase frames 152..180, and
// frame 181 the first action frame.
constexpr std::size_t kFirstAction = 181;

const test::Json& frame(const test::Run& run, std::size_t f) { return run.frames.at(f - 1); }

float steps(float v, double step, int n) {
  for (int k = 0; k < n; ++k) v = stepped(v, step);
  return v;
}

// An arrow that ends the instruction screen steers from the first action
// frame; keys typed during Be-Ready wait, and the first poll takes the last.
TEST(InputHeadless, KeysWaitingForTheFirstActionFrame) {
  struct Case {
    const char* script;
    std::int16_t ch;
    double dx, dy;
  };
  const Case cases[] = {
      {"151 left\n", 75, -0.7, 0},
      {"151 down\n", 80, 0, 0.7},
      {"151 space\n160 up\n170 down\n175 left\n", 75, -0.7, 0},
      {"151 space\n165 right up\n", 72, 0, -0.7},
      {"151 y\n170 0 space\n", 32, 0, 0},
  };
  for (const Case& c : cases) {
    auto run = test::run_headless({"--frames", "182"}, c.script);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.frames.size(), 182u);
    const auto& ready = frame(run, kFirstAction - 1);
    const auto& first = frame(run, kFirstAction);
    EXPECT_EQ(ready["start"].i(), 0) << c.script;
    EXPECT_EQ(ready["ch"].i(), 49) << c.script;
    EXPECT_EQ(ready["shipx"].f(), 319.0f) << c.script;
    EXPECT_EQ(frame(run, kFirstAction - 2)["start"].i(), 29) << c.script;
    EXPECT_EQ(first["ch"].i(), c.ch) << c.script;
    EXPECT_EQ(first["shipx"].f(), steps(319.0f, c.dx, 20)) << c.script;
    EXPECT_EQ(first["shipy"].f(), steps(239.0f, c.dy, 20)) << c.script;
  }
}

// The pause holds the whole game: while it waits, the tick goes up by one per
// 1000 empty polls, and scripted keys for those ticks end it. Afterwards the
// game runs exactly as if the pause had never been (the text erased), only
// later on the tick.
TEST(InputHeadless, PauseTicksAndLeavesNoTrace) {
  struct Case {
    const char* paused;
    const char* plain;
    std::int16_t ch;
  };
  const Case cases[] = {
      {"151 left\n185 enter\n190 esc\n", "151 left\n", 75},
      {"151 left\n185 enter\n187 enter\n190 right\n", "151 left\n185 right\n", 77},
  };
  for (const Case& c : cases) {
    auto paused = test::run_headless({"--frames", "205"}, c.paused);
    auto plain = test::run_headless({"--frames", "200"}, c.plain);
    ASSERT_EQ(paused.status, 0) << paused.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(paused.frames.size(), 200u) << c.paused;
    ASSERT_EQ(plain.frames.size(), 200u) << c.plain;
    EXPECT_EQ(frame(paused, 185)["tick"].i(), 185) << c.paused;
    EXPECT_EQ(frame(paused, 186)["tick"].i(), 191) << c.paused;
    EXPECT_EQ(frame(paused, 186)["ch"].i(), c.ch) << c.paused;
    const double dir = c.ch == 75 ? -0.7 : 0.7;
    EXPECT_EQ(frame(paused, 186)["shipx"].f(), steps(frame(paused, 185)["shipx"].f(), dir, 20)) << c.paused;
    for (std::size_t f = 186; f <= 200; ++f) {
      const auto& a = frame(paused, f);
      const auto& b = frame(plain, f);
      EXPECT_EQ(a["tick"].i(), b["tick"].i() + 5) << c.paused << " frame " << f;
      for (const char* k : {"screen", "ch", "shipx", "shipy", "skott", "poang", "liv"}) {
        if (a[k].kind() == test::Json::Kind::String) {
          EXPECT_EQ(a[k].s(), b[k].s()) << c.paused << " frame " << f << " " << k;
        } else {
          EXPECT_EQ(a[k].d(), b[k].d()) << c.paused << " frame " << f << " " << k;
        }
      }
    }
  }
}

// 0 stops the sight and the frame runs to its end; the game-over screen follows.
TEST(InputHeadless, ZeroEndsTheGameAfterTheFrame) {
  auto run = test::run_headless({"--frames", "195"}, "151 left\n190 0\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 195u);
  const auto& before = frame(run, 190);
  const auto& last = frame(run, 191);
  EXPECT_EQ(last["ch"].i(), 48);
  EXPECT_EQ(last["kill"].i(), 0);
  EXPECT_EQ(last["liv"].i(), 3);
  EXPECT_EQ(last["shipx"].f(), before["shipx"].f());
  EXPECT_NE(last["stor"][0].f(), before["stor"][0].f());  // the objects flew in that frame
  EXPECT_EQ(frame(run, 192)["kill"].i(), 3);
  EXPECT_EQ(frame(run, 192)["liv"].i(), 0);
}

}  // namespace
}  // namespace kalvex
