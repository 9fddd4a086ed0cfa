// The shared tick and key delivery: what a real keyboard's keys do between
// ticks. (Counting and scripted keys are also covered through the runner's
// driver in runner_test.cpp.)
#include "platform/seam/ticker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/seam/keyboard.h"

namespace kalvex::plat {
namespace {

// Writes down what listeners hear, one word an event.
class Log : public TickListener {
 public:
  void on_frame_end(std::uint64_t frame, std::uint64_t tick) override {
    events.push_back("frame" + std::to_string(frame) + "@" + std::to_string(tick));
  }
  void on_key(std::uint64_t tick, Keystroke k) override {
    events.push_back((k.code != 0 ? std::to_string(k.code) : "ext" + std::to_string(k.scan)) + "@" +
                     std::to_string(tick));
  }
  void on_tick(std::uint64_t tick) override { events.push_back("tick" + std::to_string(tick)); }
  std::vector<std::string> events;
};

constexpr Keystroke kA = Keystroke::character('a');
constexpr Keystroke kB = Keystroke::character('b');
constexpr Keystroke kLeft = Keystroke::extended(kScanLeft);

class TickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_rate_ = typematic().rate();
    keys().clear();
    t().reset();
    t().add_listener(&log_);
  }
  void TearDown() override {
    t().release_all(1e9);
    t().reset();
    typematic().set_rate(saved_rate_);
    keys().clear();
  }
  static Ticker& t() { return ticker(); }
  static std::vector<int> drain() {
    std::vector<int> codes;
    while (keys().waiting()) codes.push_back(keys().take());
    return codes;
  }
  // `n` empty polls at time `ms`; returns how many were judged idle.
  static int empty_polls(int n, double ms = 0) {
    int idle = 0;
    for (int i = 0; i < n; ++i) idle += t().polled(false, ms) ? 1 : 0;
    return idle;
  }

  Log log_;
  TypematicRate saved_rate_{};
};

TEST_F(TickerTest, TypedKeysWaitForTheNextFrameEndAndAreToldWithItsTick) {
  t().set_script({{1, kB}});
  t().start();
  t().key_down(1, kA, 5);
  t().key_up(1, 6);
  t().key_down(2, std::nullopt, 7);  // a key that types nothing (Shift)
  t().key_down(3, kLeft, 8);
  EXPECT_EQ(t().held(), 2u);
  EXPECT_TRUE(drain().empty());
  empty_polls(150);     // a frame's own polls: far from a busy wait
  t().waited(100, 10);  // not a frame end
  EXPECT_TRUE(drain().empty());
  t().waited(Ticker::kFrameWaitMs, 40);
  // Typed keys first, then the script's.
  EXPECT_EQ(drain(), (std::vector<int>{'a', 0, kScanLeft, 'b'}));
  EXPECT_EQ(log_.events, (std::vector<std::string>{"tick0", "frame1@1", "97@1", "ext75@1", "98@1", "tick1"}));
}

TEST_F(TickerTest, InABusyPollAHeldKeyEndsTheIdleTickAtOnce) {
  t().start();
  t().waited(Ticker::kFrameWaitMs, 0);
  // A key that arrives before the polls look busy waits until they do.
  t().key_down(1, kA, 1);
  EXPECT_EQ(empty_polls(Ticker::kBusyPolls - 1), 0);
  EXPECT_EQ(t().tick(), 1u);
  EXPECT_FALSE(t().polled(false, 1));  // the busy wait's first poll: the key ends the tick
  EXPECT_EQ(t().tick(), 2u);
  EXPECT_EQ(drain(), (std::vector<int>{'a'}));
  t().key_up(1, 2);

  // The count starts again there: without a key the next idle tick takes the
  // full count, its busy polls may sleep.
  EXPECT_EQ(empty_polls(Ticker::kIdlePollsPerTick - 1), Ticker::kIdlePollsPerTick - Ticker::kBusyPolls);
  EXPECT_EQ(t().tick(), 2u);
  empty_polls(1);
  EXPECT_EQ(t().tick(), 3u);

  // A key found starts the count again, as a frame end does.
  empty_polls(Ticker::kBusyPolls);
  EXPECT_TRUE(t().busy());
  t().polled(true, 3);
  EXPECT_FALSE(t().busy());
  EXPECT_EQ(log_.events, (std::vector<std::string>{"tick0", "frame1@1", "tick1", "97@2", "tick2", "tick3"}));
}

TEST_F(TickerTest, RepeatsOfAHeldKeyAreHeldLikeKeysAndStopAtTheRelease) {
  typematic().set_rate({10.0, 500});
  t().start();
  t().key_down(1, kLeft, 0);
  t().waited(Ticker::kFrameWaitMs, 40);
  EXPECT_EQ(drain(), (std::vector<int>{0, kScanLeft}));
  // Repeats at 500, 600 and 700 ms; the release at 750 ms comes before the
  // frame end that delivers them and keeps them.
  t().key_up(1, 750);
  t().waited(Ticker::kFrameWaitMs, 1000);
  EXPECT_EQ(drain(), (std::vector<int>{0, kScanLeft, 0, kScanLeft, 0, kScanLeft}));
  t().waited(Ticker::kFrameWaitMs, 2000);
  EXPECT_TRUE(drain().empty());

  // Another key going down takes the repeat over; the repeats the first one
  // earned before come first.
  t().key_down(1, kA, 3000);
  t().key_down(2, kB, 3550);
  t().waited(Ticker::kFrameWaitMs, 3560);
  EXPECT_EQ(drain(), (std::vector<int>{'a', 'a', 'b'}));
  // A repeat that falls due in a busy poll ends the idle tick like a key.
  empty_polls(Ticker::kBusyPolls - 1, 3600);
  const std::uint64_t tick = t().tick();
  t().polled(false, 4100);
  EXPECT_EQ(t().tick(), tick + 1);
  EXPECT_EQ(drain(), (std::vector<int>{'b'}));
  // Focus loss releases it.
  t().release_all(4100);
  t().waited(Ticker::kFrameWaitMs, 9000);
  EXPECT_TRUE(drain().empty());
}

TEST_F(TickerTest, WithoutLiveKeysTheKeyboardIsIgnored) {
  t().set_live_keys(false);
  t().set_script({{0, kA}});
  t().start();
  t().key_down(1, kB, 0);
  EXPECT_EQ(t().held(), 0u);
  empty_polls(Ticker::kBusyPolls);
  t().waited(Ticker::kFrameWaitMs, 2000);
  EXPECT_EQ(drain(), (std::vector<int>{'a'}));
}

TEST_F(TickerTest, ScriptedKeysEndABusyWaitEarlyOnlyWhenAsked) {
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "ending idle ticks early" : "full idle ticks");
    t().reset();
    t().set_live_keys(false);
    t().set_scripted_keys_end_idle_ticks(early);
    t().set_script({{2, kA}, {3, kB}});
    t().start();
    t().waited(Ticker::kFrameWaitMs, 0);
    const int polls_to_a = [&] {
      int n = 0;
      while (!keys().waiting()) {
        t().polled(false, 0);
        ++n;
      }
      return n;
    }();
    EXPECT_EQ(polls_to_a, early ? Ticker::kBusyPolls : Ticker::kIdlePollsPerTick);
    EXPECT_EQ(t().tick(), 2u);
    EXPECT_EQ(drain(), (std::vector<int>{'a'}));
  }
}

TEST_F(TickerTest, AFullBufferDropsKeysAndTheyAreNotTold) {
  t().start();
  for (int i = 0; i < 100; ++i)
    t().key_down(i, Keystroke::character(static_cast<std::uint8_t>('A' + i % 26)), i);
  EXPECT_EQ(t().held(), Ticker::kMaxHeld);
  t().waited(Ticker::kFrameWaitMs, 100);
  EXPECT_EQ(keys().size(), KeyBuffer::kCapacity);
  EXPECT_EQ(t().held(), 0u);
  ASSERT_EQ(log_.events.size(), 2u + KeyBuffer::kCapacity + 1);
  EXPECT_EQ(log_.events[2 + KeyBuffer::kCapacity - 1], "79@1");  // the 15th, 'O'
}

}  // namespace
}  // namespace kalvex::plat
