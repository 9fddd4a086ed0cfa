// Going back in time exactly: a save state is the recording up to its tick,
// and a game that goes on from one gives the frames of the game that was
// never interrupted, screen hashes included.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/cold_start.h"
#include "game/state.h"
#include "platform/seam/backend.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/resume_point.h"
#include "platform/seam/ticker.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace.h"
#include "tools/play/snapshot.h"
#include "tools/runner/key_script.h"
#include "tools/runner/trace_line.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;
using window::Snapshot;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A run whose trace, if any, is one of its arguments.
test::RunSpec untraced(std::vector<std::string> args) {
  test::RunSpec request;
  request.args = std::move(args);
  request.trace = false;
  return request;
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
    for (std::uint32_t game = 1; game <= 1; ++game) {
      constexpr std::uint64_t kTicks = 1200;
      const std::vector<runner::KeyEvent> keys = random_game(game * 7 + (mode[0] == 'e'), kTicks);
      const fs::path all = dir.path() / "all.kvx";
      write_file(all, runner::recording_text(
                          "game", game, mode[0] == 'e' ? runner::ScreenMode::kEga : runner::ScreenMode::kVga,
                          keys, kTicks));
      const auto s = test::run_headless(
          untraced({"--keys", all.string(), "--trace", (dir.path() / "straight.jsonl").string()}));
      ASSERT_EQ(s.status, 0) << s.err;
      const std::string straight_trace = read_file(dir.path() / "straight.jsonl");

      for (int i = 0; i < 3; ++i) {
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

// ---- snapshots -----------------------------------------------------------------

// An in-process headless run of a key script that keeps its trace lines by
// tick; a subclass may take snapshots and jump back at its ticks.
class InProcessRun : public plat::TickListener {
 public:
  struct JumpBack {
    std::size_t snapshot;
  };

  InProcessRun(int height, std::uint32_t seed, std::vector<runner::KeyEvent> keys, std::uint64_t ticks)
      : backend_(640, height, seed, nullptr), ticks_(ticks) {
    plat::set_backend(&backend_);
    plat::set_fixed_seed(seed);
    plat::Ticker& t = plat::ticker();
    t.reset();
    t.set_live_keys(false);
    t.set_script(std::move(keys));
    t.add_listener(this);
  }
  ~InProcessRun() override {
    plat::ticker().reset();
    plat::set_backend(nullptr);
    plat::set_fixed_seed(std::nullopt);
  }

  // Runs to the end; returns the trace lines of the timeline kept.
  std::vector<std::string> run() {
    cold_start();
    plat::ticker().start();
    const Snapshot* from = nullptr;
    for (;;) {
      try {
        if (from) from->put_back();
        plat::run_resumable(&kalvex::main, from ? &from->where() : nullptr);
        break;
      } catch (const plat::RunEnded&) {
        break;
      } catch (const JumpBack& j) {
        // The snapshots after the one gone back to are of a future that is
        // run again.
        snapshots_.resize(j.snapshot + 1);
        from = &snapshots_.back();
        // The frames after the snapshot's tick are run again.
        while (!lines_.empty() && lines_.back().first > from->tick()) lines_.pop_back();
      }
    }
    std::vector<std::string> out;
    for (auto& l : lines_) out.push_back(std::move(l.second));
    return out;
  }

  void on_frame_end(std::uint64_t frame, std::uint64_t tick) override {
    std::string line;
    runner::append_trace_line(line, frame, tick, false);
    lines_.emplace_back(tick, std::move(line));
  }
  void on_tick(std::uint64_t tick) override {
    if (tick >= ticks_) throw plat::RunEnded{0};
    if (plat::in_resumable_run()) at_tick(tick);
  }
  virtual void at_tick(std::uint64_t) {}

 protected:
  std::deque<Snapshot> snapshots_;

 private:
  plat::HeadlessBackend backend_;
  std::uint64_t ticks_;
  std::vector<std::pair<std::uint64_t, std::string>> lines_;
};

// Takes snapshots at random ticks and, at random later ticks, jumps back to
// a random one of them, a few times.
class JumpingRun : public InProcessRun {
 public:
  JumpingRun(int height, std::uint32_t seed, std::vector<runner::KeyEvent> keys, std::uint64_t ticks)
      : InProcessRun(height, seed, std::move(keys), ticks), gen_(seed), ticks_(ticks) {}
  int jumps = 0;

 private:
  void at_tick(std::uint64_t tick) override {
    if (gen_() % 97 == 0) {
      snapshots_.emplace_back();
      if (snapshots_.back().take(tick)) return;  // resumed here
    }
    if (jumps < 6 && !snapshots_.empty() && tick > ticks_ / 8 && gen_() % 211 == 0) {
      ++jumps;
      throw JumpBack{gen_() % snapshots_.size()};
    }
  }
  std::mt19937 gen_;
  std::uint64_t ticks_;
};

TEST(Snapshot, GoingBackAndRunningOnGivesTheFramesOfTheStraightRun) {
  if (!plat::can_resume()) GTEST_SKIP() << "no snapshots in this build";
  for (const int height : {480, 350}) {
    for (std::uint32_t game = 1; game <= 2; ++game) {
      SCOPED_TRACE("height " + std::to_string(height) + ", game " + std::to_string(game));
      constexpr std::uint64_t kTicks = 1500;
      const auto keys = random_game(game * 31 + height, kTicks);
      const auto straight = InProcessRun(height, game, keys, kTicks).run();
      JumpingRun jumping(height, game, keys, kTicks);
      const auto kept = jumping.run();
      EXPECT_GE(jumping.jumps, 1);
      for (std::size_t n = 0; n < std::min(kept.size(), straight.size()); ++n) {
        ASSERT_EQ(kept[n], straight[n]) << "line " << n;
      }
      ASSERT_EQ(kept.size(), straight.size());
    }
  }
}

}  // namespace
}  // namespace kalvex
