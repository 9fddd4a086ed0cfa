/*
 * Checks the keyboard buffer, the parser for the typematic command, the repeat clock and the
 * random generator, each through its public calls. The buffer, parser and clock tests build their
 * own objects. The system and generator tests work on state shared by the whole program, namely
 * the typematic rate, the generator's seed and the current backend, so they set what they need
 * first, and the rate and backend are put back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/dos/console.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"

namespace kalvex::plat {
namespace {

// Relies on waiting() staying true between the 0 and the scan code of an extended key; otherwise a
// final F1 would yield 0 without its 59.
std::vector<int> drain(KeyBuffer& b) {
  std::vector<int> out;
  while (b.waiting()) out.push_back(b.take());
  return out;
}

TEST(KeyBuffer, ExtendedKeysGiveZeroThenScanCode) {
  KeyBuffer b;
  b.push(Keystroke::extended(kScanLeft));
  b.push(Keystroke::character('y'));
  b.push(Keystroke::extended(kScanF1));
  EXPECT_EQ(drain(b), (std::vector<int>{0, 75, 'y', 0, 59}));
  EXPECT_EQ(b.take(), -1);
}

TEST(KeyBuffer, HoldsFifteenAndDropsTheRest) {
  KeyBuffer b;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(b.push(Keystroke::character(static_cast<std::uint8_t>('a' + i))));
  EXPECT_FALSE(b.push(Keystroke::character('z')));
  const std::vector<int> got = drain(b);
  ASSERT_EQ(got.size(), 15u);
  EXPECT_EQ(got.front(), 'a');
  EXPECT_EQ(got.back(), 'a' + 14);
}

TEST(KeyBuffer, TheZeroOfAnExtendedKeyFreesItsPlace) {
  KeyBuffer b;
  for (int i = 0; i < 15; ++i) b.push(Keystroke::extended(kScanUp));
  EXPECT_EQ(b.take(), 0);  // the scan code now waits outside the buffer
  EXPECT_EQ(b.size(), 14);
  EXPECT_TRUE(b.push(Keystroke::character('x')));
  // One take left 14 keys and the push above made 15 again, so this one is refused. Taking 72 then
  // leaves the size at 15, because that scan code no longer holds a place.
  EXPECT_FALSE(b.push(Keystroke::character('x')));
  EXPECT_EQ(b.take(), 72);
  EXPECT_EQ(b.size(), 15);
}

TEST(ModeCon, AcceptsTheRequestAndItsSpellings) {
  struct Case {
    const char* text;
    double rate;
    int delay;
  };
  // The delay is in units of 250 ms, so 4 gives 1000. The rate is an index, not characters per
  // second: 1 gives 2, 20 gives 10 and 32 gives 30.
  const Case cases[] = {
      {"mode con rate = 32 delay 1", 30.0, 250},
      {"MODE CON RATE=32 DELAY=1", 30.0, 250},
      {"  mode   con:  rate=1  delay=4 ", 2.0, 1000},
      {"mode con rate 20 delay = 2", 10.0, 500},
  };
  for (const Case& c : cases) {
    TypematicRate r;
    ASSERT_TRUE(parse_mode_con(c.text, r)) << c.text;
    EXPECT_DOUBLE_EQ(r.rate_cps, c.rate) << c.text;
    EXPECT_EQ(r.delay_ms, c.delay) << c.text;
  }
}

TEST(ModeCon, RejectsEverythingElse) {
  const char* cases[] = {
      nullptr,
      "",
      "mode",
      "mode con",
      "mode con rate = 33 delay 1",
      "mode con rate = 0 delay 1",
      "mode con rate = 32 delay 5",
      "mode con rate = 32",
      "mode con delay 1 rate 32",
      "mode con rate = 32 delay 1; rm -rf /",
      "mode con rate = 32 delay 1 && echo hi",
      "mode com1 rate = 32 delay 1",
      "echo mode con rate = 32 delay 1",
      "mode con rate = -3 delay 1",
  };
  for (const char* c : cases) {
    TypematicRate r;
    EXPECT_FALSE(parse_mode_con(c, r)) << (c ? c : "(null)");
  }
}

TEST(ModeCon, SystemSetsTheRepeatAndRunsNothingElse) {
  typematic().set_rate(TypematicRate{});
  EXPECT_EQ(kalvex::system("touch /tmp/kalvex-must-not-exist"), -1);
  EXPECT_EQ(kalvex::system("mode con rate = 32 delay 1"), 0);
  EXPECT_DOUBLE_EQ(typematic().rate().rate_cps, 30.0);
  EXPECT_EQ(typematic().rate().delay_ms, 250);
  typematic().set_rate(TypematicRate{});
}

TEST(Typematic, RepeatsAfterTheDelayAtTheRate) {
  Typematic t;
  t.set_rate({30.0, 250});
  t.press(1, 1000.0);
  struct Step {
    double at;
    int due;
  };
  // First repeat at 250 ms, then one every 33.3 ms: 30 in the second after.
  const Step steps[] = {{1000, 0}, {1249, 0}, {1250, 1}, {1283, 0}, {1284, 1}, {1350, 2}, {2250, 27}};
  // Each call returns only the repeats since the previous one, so the steps must run in time
  // order. By 2250 there have been 31 repeats, 4 already reported, leaving 27.
  for (const Step& s : steps) EXPECT_EQ(t.due(s.at), s.due) << "at " << s.at;
}

TEST(Typematic, OnlyTheLastKeyRepeatsAndReleaseStopsIt) {
  Typematic t;
  t.set_rate({10.0, 500});
  t.press(1, 0);
  // The new key restarts the delay: 100 + 500 = 600, then one repeat every 1000 / 10 = 100 ms.
  t.press(2, 100);
  t.release(1);  // not the repeating key: no effect
  EXPECT_EQ(t.held(), 2);
  EXPECT_EQ(t.due(700), 2);  // repeats at 600 and 700
  t.release(2);
  EXPECT_EQ(t.due(5000), 0);
}

}  // namespace
}  // namespace kalvex::plat

namespace kalvex {
namespace {

TEST(Generator, KnownSequenceForSeedOne) {
  srand(1);
  const int expected[] = {346, 130, 10982, 1090, 11656};
  for (int e : expected) EXPECT_EQ(rand(), e);
}

TEST(Generator, RandomRangeAndZero) {
  srand(12345);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(random(0), 0);
  for (int n : {1, 2, 3, 30, 100, 360, 17649, 32767}) {
    int lo = n, hi = -1;
    for (int i = 0; i < 20000; ++i) {
      const int v = random(n);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // For the largest ranges 20000 draws need not hit 0, so this rests on the fixed seed;
    // reordering the ranges changes which draws each one gets.
    EXPECT_EQ(lo, 0) << n;
    EXPECT_LE(hi, n - 1) << n;
    if (n <= 360) {
      EXPECT_EQ(hi, n - 1) << n;
    }
  }
  // A negative range truncates toward zero: never above 0.
  for (int i = 0; i < 200; ++i) EXPECT_LE(random(-5), 0);
}

TEST(Generator, RandomizeTakesTheBackendSeed) {
  plat::HeadlessBackend b(640, 480, 1, nullptr);
  // The backend is a local, so the pointer must be cleared before the test returns.
  plat::set_backend(&b);
  randomize();
  EXPECT_EQ(rand(), 346);
  plat::set_backend(nullptr);
}

}  // namespace
}  // namespace kalvex
