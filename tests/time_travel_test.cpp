// Going back in time exactly: a save state is the recording up to its tick,
// and a game that goes on from one gives the frames of the game that was
// never interrupted, screen hashes included.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/trace.h"
#include "tools/runner/key_script.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A run whose trace, if any, is one of its arguments.
test::RunSpec untraced(std::vector<std::string> args) {
  test::RunSpec spec;
  spec.args = std::move(args);
  spec.trace = false;
  return spec;
}

// A chaotic game of `ticks` ticks: steering, fire, the game's pause and its
// end with a new game, at random ticks from the instruction screen on.
std::vector<runner::KeyEvent> random_game(std::uint32_t seed, std::uint64_t ticks) {
  std::mt19937 gen(seed);
  const char* names[] = {"left", "right", "up", "down", "space", "space", "space", "enter", "x", "0", "y"};
  std::vector<runner::KeyEvent> keys;
  for (std::uint64_t t = 151; t < ticks; t += 1 + gen() % 12) {
    plat::Keystroke k;
    runner::parse_key_name(names[gen() % std::size(names)], k);
    keys.push_back({t, k});
  }
  return keys;
}

// The trace lines of a run's trace file whose tick is after `tick`.
std::vector<std::string> lines_after(const std::string& trace, std::uint64_t tick) {
  std::vector<std::string> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    // Every line starts {"frame":F,"tick":T,
    const std::size_t at = line.find(",\"tick\":");
    if (at != std::string::npos && std::stoull(line.substr(at + 8)) > tick) out.push_back(line);
  }
  return out;
}

TEST(SaveState, GoingOnFromAStateGivesTheFramesOfTheStraightRun) {
  test::TempFolder dir("state");
  std::mt19937 points(22);
  for (const char* mode : {"vga", "ega"}) {
    for (std::uint32_t game = 1; game <= 2; ++game) {
      constexpr std::uint64_t kTicks = 1500;
      const std::vector<runner::KeyEvent> keys = random_game(game * 7 + (mode[0] == 'e'), kTicks);
      const fs::path all = dir.path() / "all.kvx";
      write_file(all, runner::recording_text(
                          "game", game, mode[0] == 'e' ? runner::ScreenMode::kEga : runner::ScreenMode::kVga,
                          keys, kTicks));
      const auto s = test::run_headless(
          untraced({"--keys", all.string(), "--trace", (dir.path() / "straight.jsonl").string()}));
      ASSERT_EQ(s.status, 0) << s.err;
      const std::string straight_trace = read_file(dir.path() / "straight.jsonl");

      for (int i = 0; i < 2; ++i) {
        const std::uint64_t at = points() % kTicks;
        SCOPED_TRACE(std::string(mode) + " game " + std::to_string(game) + " from tick " +
                     std::to_string(at));
        const fs::path state = dir.path() / "state.kvx";
        const auto save = test::run_headless({"--keys", all.string(), "--frames", std::to_string(at + 50),
                                              "--save-state", std::to_string(at), state.string()});
        ASSERT_EQ(save.status, 0) << save.err;

        // The rest of the game, from the tick after the state's on.
        std::vector<runner::KeyEvent> rest;
        for (const auto& k : keys) {
          if (k.tick > at) rest.push_back(k);
        }
        const fs::path rest_file = dir.path() / "rest.kvx";
        write_file(rest_file,
                   runner::recording_text(
                       "rest", game, mode[0] == 'e' ? runner::ScreenMode::kEga : runner::ScreenMode::kVga,
                       rest, kTicks));
        const fs::path resumed_trace = dir.path() / "resumed.jsonl";
        const auto r = test::run_headless(untraced({"--from-state", state.string(), "--keys",
                                                    rest_file.string(), "--trace", resumed_trace.string()}));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto want = lines_after(straight_trace, at);
        const auto got = lines_after(read_file(resumed_trace), 0);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t n = 0; n < got.size(); ++n) ASSERT_EQ(got[n], want[n]) << "line " << n;
      }
    }
  }
}

TEST(SaveState, IsARecordingAndRefusesWhatCannotGoOnFromIt) {
  test::TempFolder dir("state-file");
  const fs::path state = dir.path() / "s.kvx";
  const auto save =
      test::run_headless({"--seed", "5", "--frames", "400", "--save-state", "300", state.string()},
                         "151 space\n200 left left\n290 space\n350 up\n");
  ASSERT_EQ(save.status, 0) << save.err;
  const std::string text = read_file(state);
  EXPECT_NE(text.find("\nseed 5\nmode vga\n151 space\n200 left left\n290 space\nend 300\n"),
            std::string::npos)
      << text;

  const fs::path keys = dir.path() / "k.kvx";
  const struct {
    std::string keys;
    std::string error;
  } cases[] = {
      {"300 space\n", "--keys: a key at tick 300, not after the save state's tick 300"},
      {"seed 6\n", "--keys: seed 6 is not the save state's 5"},
      {"mode ega\n", "--keys: mode ega is not the save state's vga"},
  };
  for (const auto& c : cases) {
    write_file(keys, c.keys);
    const auto r = test::run_headless(untraced({"--from-state", state.string(), "--keys", keys.string()}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kalvex-headless: " + c.error + "\n");
  }
  write_file(keys, "seed 5\n151 space\n");
  const auto r = test::run_headless(untraced({"--from-state", keys.string()}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("has no end line"), std::string::npos) << r.err;

  // The game ended before the tick of the state: nothing written, status 3.
  const fs::path late = dir.path() / "late.kvx";
  const auto ended = test::run_headless({"--save-state", "900", late.string(), "--frames", "1000"},
                                        "151 space\n200 0\n220 n\n240 x\n");
  EXPECT_EQ(ended.status, 3);
  EXPECT_NE(ended.err.find("--save-state: the run ended at tick"), std::string::npos) << ended.err;
  EXPECT_FALSE(fs::exists(late));
}

}  // namespace
}  // namespace kalvex
