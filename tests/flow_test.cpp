// The game's phases as a scripted run shows them in its trace: the intro and
// the instruction screen, play, game over with its prompt, another game, the
// closing screen, the level progression and the swirl across all of them.
//
// A key scripted at tick T is seen in frame T + 1. With no pause, frame F has
// tick F: the intro is frames 1..150 and the instruction screen starts at 151.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/trace.h"
#include "tools/runner/trace_line.h"

namespace kalvex {
namespace {

using test::Json;

// Frame f (from 1) of a run's trace.
const Json& frame(const test::Run& run, int f) { return run.frames.at(static_cast<std::size_t>(f - 1)); }

// The instruction screen is the only phase whose frames end with `start` 1:
// the game reset sets it and each Be-Ready frame raises it before its end.
bool instruction_frame(const Json& t) { return t["kill"].i() == 0 && t["start"].i() == 1; }

// Keys typed during the intro are drained by the instruction screen; the
// next key ends it, and whatever it is, 0 and an arrow included, the game
// starts with a Be-Ready frame. An arrow's scan code waits for the first
// action frame.
TEST(Flow, InstructionScreenIsLeftByAnyKey) {
  struct Case {
    const char* keys;
    std::int64_t ch;  // during the instruction screen
  };
  const Case cases[] = {
      {"200 space\n", 49},
      {"200 0\n", 49},
      {"200 left\n", 49},
      {"20 a b\n200 x\n", 'b'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const test::Run run = test::run_headless({"--frames", "240"}, c.keys);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.frames.size(), 240u);
    for (int f = 1; f <= 150; ++f) ASSERT_EQ(frame(run, f)["kill"].i(), 1) << "intro frame " << f;
    for (int f = 151; f <= 200; ++f) {
      ASSERT_TRUE(instruction_frame(frame(run, f))) << "frame " << f;
      ASSERT_EQ(frame(run, f)["ch"].i(), c.ch) << "frame " << f;
    }
    EXPECT_EQ(frame(run, 201)["start"].i(), 2);
    EXPECT_EQ(frame(run, 201)["ch"].i(), 49);
    EXPECT_EQ(frame(run, 229)["shipx"].f(), 319.0f);
    const bool arrow = std::string(c.keys) == "200 left\n";
    EXPECT_EQ(frame(run, 230)["ch"].i(), arrow ? 75 : 49);
    if (arrow) {
      EXPECT_LT(frame(run, 230)["shipx"].f(), 319.0f);
    } else {
      EXPECT_EQ(frame(run, 230)["shipx"].f(), 319.0f);
    }
  }
}

// 0 in an action frame ends the play phase after that frame; the game-over
// screen follows (not the end of the program) and waits for an answer.
TEST(Flow, ZeroEndsPlayIntoGameOver) {
  const test::Run run = test::run_headless({"--frames", "400"}, "200 space\n300 0\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 400u);
  const Json& last_play = frame(run, 301);
  EXPECT_EQ(last_play["ch"].i(), 48);
  EXPECT_EQ(last_play["kill"].i(), 0);
  EXPECT_EQ(last_play["liv"].i(), 3);
  EXPECT_EQ(last_play["level"].i(), 2);
  for (int f = 302; f <= 400; ++f) {
    const Json& t = frame(run, f);
    ASSERT_EQ(t["kill"].i(), 3) << "frame " << f;
    ASSERT_EQ(t["liv"].i(), 0) << "frame " << f;
    ASSERT_EQ(t["level"].i(), 5) << "frame " << f;  // raised from 2
    ASSERT_EQ(t["c"].i(), 113) << "frame " << f;
    ASSERT_EQ(t["levelrakn"].f(), last_play["levelrakn"].f()) << "frame " << f;
  }
}

// Losing the last ship ends the play phase after that frame: no restart and
// no Be-Ready phase, the game-over screen next.
TEST(Flow, LastShipLostEndsPlay) {
  const test::Run run = test::run_headless({"--frames", "2000"}, "200 space\n");
  ASSERT_EQ(run.status, 0) << run.err;
  int last = 0;
  for (int f = 201; f < static_cast<int>(run.frames.size()) && last == 0; ++f) {
    if (frame(run, f)["liv"].i() < 0) last = f;
  }
  ASSERT_GT(last, 0) << "the ships outlived 2000 frames";
  EXPECT_EQ(frame(run, last)["kill"].i(), 2);
  const Json& over = frame(run, last + 1);
  EXPECT_EQ(over["kill"].i(), 3);
  EXPECT_EQ(over["liv"].i(), 0);
  EXPECT_EQ(over["start"].i(), 0);
  // The last loss takes nothing from hast (a level-up in that frame adds 0.4).
  const Json& before = frame(run, last - 1);
  const bool up = frame(run, last)["level"].i() != before["level"].i();
  const double hast = before["hast"].f();
  EXPECT_EQ(frame(run, last)["hast"].f(), static_cast<float>(up ? hast + 0.4 : hast));
}

// The prompt reads one key a frame and ignores all but y, Y, n and N. y or Y
// starts another game at its instruction screen, without the intro; n or N
// leads to the closing screen, which ends the program at the next key.
TEST(Flow, PlayAgainPrompt) {
  for (char answer : {'y', 'Y', 'n', 'N'}) {
    SCOPED_TRACE(answer);
    // Six keys at once: a, 0, Enter, an arrow (two codes) and the answer.
    const std::string keys = std::string("200 space\n300 0\n310 a 0 code:13 left ") + answer + "\n400 x\n";
    const test::Run run = test::run_headless({"--frames", "1000"}, keys);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::int64_t read[] = {'a', '0', 13, 0, 75, answer};
    for (int k = 0; k < 6; ++k) {
      const Json& t = frame(run, 311 + k);
      EXPECT_EQ(t["c"].i(), read[k]) << "frame " << 311 + k;
      EXPECT_EQ(t["kill"].i(), 3) << "frame " << 311 + k;
      EXPECT_EQ(t["level"].i(), 5) << "frame " << 311 + k;
    }
    if (answer == 'y' || answer == 'Y') {
      // The tick limit ends the run; the second game's instruction screen
      // begins right after the answer and ends at tick 400.
      ASSERT_EQ(run.frames.size(), 1000u);
      for (int f = 317; f <= 400; ++f) {
        const Json& t = frame(run, f);
        ASSERT_TRUE(instruction_frame(t)) << "frame " << f;
        ASSERT_EQ(t["liv"].i(), 3);
        ASSERT_EQ(t["level"].i(), 2);
        ASSERT_EQ(t["c"].i(), 113);
        ASSERT_EQ(t["poang"].f(), 0.0f);
        ASSERT_EQ(t["hast"].f(), -62.0f);
      }
      EXPECT_EQ(frame(run, 401)["start"].i(), 2);
    } else {
      // The closing screen from frame 317; x at tick 400 ends it and the
      // program, long before the tick limit.
      ASSERT_EQ(run.frames.size(), 400u);
      for (int f = 317; f <= 400; ++f) {
        ASSERT_EQ(frame(run, f)["level"].i(), -1) << "frame " << f;
        ASSERT_EQ(frame(run, f)["kill"].i(), 3) << "frame " << f;
      }
    }
  }
}

// The level counter is not part of the game reset: the second game reaches
// its first level-up after fewer action frames. The swirl takes one step in
// every frame of every phase, the closing screen included, and is never reset.
TEST(Flow, AnotherGameKeepsLevelCounterAndSwirl) {
  const test::Run run =
      test::run_headless({"--frames", "700"}, "200 space\n300 0\n310 y\n400 space\n550 0\n600 n\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 700u);
  ASSERT_EQ(frame(run, 610)["level"].i(), -1) << "not on the closing screen";
  // Action frames 230..301 of the first game: 72 frames of 0.5.
  const float carried = frame(run, 301)["levelrakn"].f();
  EXPECT_EQ(carried, 36.0f);
  for (int f = 311; f <= 429; ++f) ASSERT_EQ(frame(run, f)["levelrakn"].f(), carried) << "frame " << f;
  // Second game: Be-Ready 401..429, action from 430; 60.5 is reached after
  // (60.5 - 36) / 0.5 = 49 action frames, and the level rises in the next.
  for (int f = 430; f <= 479; ++f)
    ASSERT_EQ(frame(run, f)["kill"].i(), 0) << "a ship was lost in frame " << f;
  EXPECT_EQ(frame(run, 430)["levelrakn"].f(), 36.5f);
  EXPECT_EQ(frame(run, 478)["level"].i(), 2);
  EXPECT_EQ(frame(run, 478)["levelrakn"].f(), 60.5f);
  EXPECT_EQ(frame(run, 479)["level"].i(), 3);
  EXPECT_EQ(frame(run, 479)["levelrakn"].f(), 0.5f);

  // The swirl: one step of 0.02 in every frame, whatever the phase, turning
  // only past its limits, and the vanishing point fixed at the centre.
  for (int f = 1; f <= 700; ++f) {
    const Json& t = frame(run, f);
    const double before = f == 1 ? 0.0 : frame(run, f - 1)["ballh"].d();
    ASSERT_NEAR(std::abs(t["ballh"].d() - before), 0.02, 1e-5) << "frame " << f;
    ASSERT_EQ(t["ballx"].f(), 319.0f) << "frame " << f;
    ASSERT_EQ(t["bally"].f(), 239.0f) << "frame " << f;
  }
  // Its values at the turns and across the changes of phase, as recorded.
  struct Swirl {
    int frame;
    float ballh;
    std::int64_t ballhv;
  };
  const Swirl swirl[] = {
      {1, 0.0199999996f, 1},  {101, 2.01999879f, 1},   {102, 1.99999881f, 0},   // intro: the first turn
      {150, 1.03999972f, 0},  {151, 1.01999974f, 0},                            // intro, instructions
      {303, -2.01999855f, 0}, {304, -1.99999857f, 1},                           // game over: a turn
      {310, -1.87999868f, 1}, {311, -1.8599987f, 1},                            // game over, instructions
      {505, 2.01999879f, 1},  {506, 1.99999881f, 0},                            // play: a turn
      {601, 0.100000128f, 0}, {602, 0.0800001249f, 0}, {700, -1.87999868f, 0},  // game over, closing
  };
  for (const Swirl& w : swirl) {
    EXPECT_EQ(frame(run, w.frame)["ballh"].f(), w.ballh) << "frame " << w.frame;
    EXPECT_EQ(frame(run, w.frame)["ballhv"].i(), w.ballhv) << "frame " << w.frame;
  }
}

// The first level-up comes at the start of the 122nd action frame, the next
// 121 frames later; each adds 0.4 to hast. Through the Be-Ready phase after a
// lost ship the gate is shut and the counter stands still.
TEST(Flow, LevelUpTiming) {
  const test::Run run = test::run_headless({"--frames", "900"}, "200 space\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 900u);
  int first_action = 0;
  for (int f = 201; f <= 300 && first_action == 0; ++f) {
    if (frame(run, f - 1)["start"].i() == 0 && frame(run, f)["start"].i() == 0) first_action = f;
  }
  ASSERT_EQ(first_action, 230);
  EXPECT_EQ(frame(run, 229)["hast"].f(), -2.0f);
  EXPECT_EQ(frame(run, 229)["levelrakn"].f(), 0.0f);  // the gate opened after its test in that frame
  EXPECT_EQ(frame(run, 230)["levelrakn"].f(), 0.5f);

  std::vector<int> ups;
  int loss = 0;
  for (int f = 202; f <= 900; ++f) {
    if (frame(run, f)["level"].i() != frame(run, f - 1)["level"].i()) ups.push_back(f);
    if (loss == 0 && frame(run, f)["kill"].i() == 2) loss = f;
  }
  ASSERT_GE(ups.size(), 2u);
  EXPECT_EQ(ups[0], first_action + 121);  // the 122nd action frame
  EXPECT_EQ(ups[1], ups[0] + 121);
  ASSERT_GT(loss, ups[1]) << "a ship was lost before the second level-up";
  const float h1 = static_cast<float>(static_cast<double>(-2.0f) + 0.4);
  EXPECT_EQ(frame(run, ups[0])["hast"].f(), h1);
  EXPECT_EQ(frame(run, ups[1])["hast"].f(), static_cast<float>(static_cast<double>(h1) + 0.4));
  EXPECT_EQ(frame(run, ups[0])["level"].i(), 3);
  EXPECT_EQ(frame(run, ups[1])["level"].i(), 4);
  for (int up : ups) EXPECT_EQ(frame(run, up)["levelrakn"].f(), 0.5f) << "level-up in frame " << up;

  // The Be-Ready phase after the loss: frames loss + 1 .. loss + 29.
  ASSERT_GE(frame(run, loss)["liv"].i(), 0);
  const float held = frame(run, loss)["levelrakn"].f();
  for (int f = loss + 1; f <= loss + 29; ++f) {
    ASSERT_NE(frame(run, f)["start"].i(), 1);
    ASSERT_EQ(frame(run, f)["levelrakn"].f(), held) << "frame " << f;
  }
  EXPECT_EQ(frame(run, loss + 30)["levelrakn"].f(), held + 0.5f);
}

// The same seed and script give the same trace, screen hashes included; a
// different seed gives another game.
TEST(Flow, SameSeedSameTrace) {
  const std::string keys =
      "200 space\n230 left\n260 up\n280 space\n330 right\n360 down space\n420 enter\n430 x\n"
      "600 0\n620 y\n700 space\n900 0\n930 n\n";
  auto trace = [&](const char* seed) {
    test::RunSpec request;
    request.args = {"--frames", "1100", "--seed", seed, "--trace", "-"};
    request.keys = keys;
    request.trace = false;
    const test::Run run = test::run_headless(request);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  const std::string a = trace("5");
  const std::string b = trace("5");
  const std::string other = trace("6");
  ASSERT_GT(a.size(), 0u);
  EXPECT_GT(std::count(a.begin(), a.end(), '\n'), 900);
  EXPECT_TRUE(a == b) << "two runs of seed 5 differ";
  EXPECT_NE(a, other);
  const Json last_a = Json::parse(a.substr(a.rfind('\n', a.size() - 2) + 1));
  const Json last_other = Json::parse(other.substr(other.rfind('\n', other.size() - 2) + 1));
  EXPECT_NE(last_a["screen"].s(), last_other["screen"].s());
}

// A recorded game: the trace of this seed and script is the same on every
// compiler, optimisation level and machine (the Release, Debug, sanitizer and
// another compiler's builds were checked to agree). A change to the game's
// arithmetic or its order of random draws shows here first, as the first
// hundred frames whose digest moved; a deliberate change records the new
// table, which the failure prints.
TEST(Flow, RecordedGameReplaysExactly) {
  test::RunSpec request;
  request.args = {"--seed", "7", "--frames", "3000", "--trace", "-"};
  request.keys =
      "151 right\n300 space\n420 up\n560 left left\n700 enter\n705 esc\n900 down\n1200 space\n"
      "1500 right\n2000 0\n2050 y\n2060 a\n2300 left\n";
  request.trace = false;
  const test::Run run = test::run_headless(request);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string_view text = run.out;
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2995);  // five idle ticks in the pause

  // The runner's FNV-1a digest of each hundred frames' trace lines (1-100,
  // 101-200, ... and the last 95), newlines included; then the whole trace's.
  constexpr std::string_view kRecorded[] = {
      "1fc40105461e40a9", "b0e4154b888fd51b", "a9c443809edbe783", "4ad43214b6d571eb", "442354bc51dfb615",
      "e37d1719adc108c9", "d18f9b55e7dfa064", "2773b1aaff2d78d8", "e6f4b85a38b2db13", "b1d7ed6ff82290d5",
      "53badd27461b7bfb", "f5ae8e408b1c5bb1", "bbd425de2e864ec5", "4b3b38566d45301f", "8dfe43c5405342bd",
      "595efe0fc0a6faf7", "95b2cd686148657a", "5e2cc0ae17042792", "eed78528e69bc9ca", "4588e34c398c861c",
      "a5bba026479d3651", "4dba98e881369c40", "6711561dace7ebb2", "1c995401a2ce16a9", "ba094715d586c2de",
      "c1bbe38a72117cee", "b51be53b2163750c", "60d8258147b077c5", "e98ba0be4b81e1cd", "ccded65fa058c6ac",
  };
  constexpr std::string_view kWhole = "e234d10861987baf";
  const auto hex = [](std::string_view bytes) {
    char out[17];
    std::snprintf(out, sizeof out, "%016llx",
                  static_cast<unsigned long long>(
                      runner::fnv1a64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    return std::string(out);
  };
  std::vector<std::string> digests;
  std::string table;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    for (int n = 0; n < 100 && end < text.size(); ++n) {
      const std::size_t nl = text.find('\n', end);
      end = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    digests.push_back(hex(text.substr(pos, end - pos)));
    table += "\"" + digests.back() + "\",";
    table += digests.size() % 5 == 0 ? "\n" : " ";
    pos = end;
  }
  ASSERT_EQ(digests.size(), std::size(kRecorded)) << table;
  for (std::size_t k = 0; k < digests.size(); ++k) {
    ASSERT_EQ(digests[k], kRecorded[k]) << "the trace first differs in frames " << 100 * k + 1 << " to "
                                        << 100 * (k + 1) << "; the table now:\n"
                                        << table;
  }
  EXPECT_EQ(hex(text), kWhole);
}

}  // namespace
}  // namespace kalvex
