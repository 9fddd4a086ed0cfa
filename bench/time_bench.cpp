// Going back in time in a 10-minute game (12,500 frames), as the window does
// it, on the headless backend: a replay of a long chaotic game is played,
// and at its end the controls go back 10 s (a seek), one second (a rewind
// step) and to the quick save of 20 s before (a quick load). Each figure is
// the real time from the key to the next frame shown. A snapshot's size and
// the time to take one are counters of BM_Snapshot.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/cold_start.h"
#include "game/state.h"
#include "platform/seam/bindings.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/resume_point.h"
#include "platform/seam/ticker.h"
#include "tools/play/session.h"
#include "tools/play/snapshot.h"
#include "tools/runner/key_script.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kTicks = 12500;

std::string temp_path(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kalvex-bench-" + name;
}

// A 10-minute game: steering and fire every few ticks, and y now and then,
// which plays again after a game over.
const std::string& long_game() {
  static const std::string path = [] {
    const std::string p = temp_path("long.kvx");
    std::vector<kalvex::plat::TimedKey> keys;
    const char* names[] = {"left", "right", "up", "down", "space", "space", "space", "y"};
    std::uint32_t r = 5;
    for (std::uint64_t t = 160; t < kTicks; t += 1 + (r >> 16) % 8) {
      r = r * 22695477u + 1u;
      kalvex::plat::Keystroke k;
      kalvex::runner::parse_key_name(names[(r >> 16) % 8], k);
      keys.push_back({t, k});
    }
    std::FILE* f = std::fopen(p.c_str(), "w");
    if (f == nullptr) return std::string();
    const std::string text =
        kalvex::runner::recording_text("bench", 77, kalvex::runner::ScreenMode::kVga, keys, kTicks);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::atexit([] { std::remove(long_game().c_str()); });
    return p;
  }();
  return path;
}

// A headless backend that presses port keys at frames shown and times the
// gap to the frame shown after.
class Player : public kalvex::plat::HeadlessBackend {
 public:
  Player() : HeadlessBackend(640, 480, 1, nullptr) {}
  kalvex::plat::PortControls* controls = nullptr;
  void set_port_controls(kalvex::plat::PortControls* c) override { controls = c; }
  std::vector<std::pair<std::uint64_t, kalvex::plat::Action>> presses;  // at frames shown
  std::vector<double> gaps_ms;

  void wait(unsigned ms) override {
    HeadlessBackend::wait(ms);
    if (ms != kalvex::plat::Ticker::kFrameWaitMs) return;
    if (++shown_ > kTicks + 100) throw kalvex::plat::RunEnded{0};  // the window closed
    const auto now = Clock::now();
    if (pressed_) gaps_ms.push_back(std::chrono::duration<double, std::milli>(now - pressed_at_).count());
    pressed_ = false;
    for (const auto& [frame, a] : presses) {
      if (frame != shown_) continue;
      controls->port_key(a, true);
      controls->port_key(a, false);
      pressed_ = true;
      pressed_at_ = Clock::now();
    }
  }

 private:
  std::uint64_t shown_ = 0;
  bool pressed_ = false;
  Clock::time_point pressed_at_;
};

// A replay of the long game: a quick save 30 s before its end; then, in
// the last seconds, twelve seeks back of 10 s each (the later ones past the
// last minute, where snapshots are ten seconds apart) and a quick load.
void BM_GoingBackInALongGame(benchmark::State& state) {
  using kalvex::plat::Action;
  if (long_game().empty()) {
    state.SkipWithError("cannot write the game");
    return;
  }
  const std::string saves = temp_path("saves");
  ::setenv("XDG_DATA_HOME", saves.c_str(), 1);
  std::vector<double> seeks, loads;
  for (auto _ : state) {
    kalvex::cold_start();
    kalvex::window::Options options;
    options.replay = long_game();
    Player player;
    player.presses.push_back({kTicks - 750, Action::kQuickSave});
    for (std::uint64_t i = 0; i < 12; ++i)
      player.presses.push_back({kTicks - 80 + 5 * i, Action::kReplayBack});
    player.presses.push_back({kTicks - 20, Action::kQuickLoad});
    kalvex::window::play(options, player);
    // The gaps after the save, the seeks, the load.
    for (std::size_t i = 1; i < player.gaps_ms.size(); ++i) {
      (i + 1 < player.gaps_ms.size() ? seeks : loads).push_back(player.gaps_ms[i]);
    }
  }
  double sum = 0, worst = 0;
  for (double g : seeks) {
    sum += g;
    worst = std::max(worst, g);
  }
  state.counters["seek_mean_ms"] = seeks.empty() ? 0 : sum / static_cast<double>(seeks.size());
  state.counters["seek_worst_ms"] = worst;
  state.counters["load_ms"] = loads.empty() ? 0 : loads.back();
  std::filesystem::remove_all(saves);
}

BENCHMARK(BM_GoingBackInALongGame)->Iterations(1)->Unit(benchmark::kMillisecond);

// A snapshot at the end of a tick of play: its size, the time to take it
// and to put its globals back (resuming is part of the seeks above).
class SnapshotTaker : public kalvex::plat::TickListener {
 public:
  void on_tick(std::uint64_t tick) override {
    if (tick < 3000 || !kalvex::plat::in_resumable_run() || done) return;
    done = true;
    constexpr int kTimes = 200;
    std::vector<kalvex::window::Snapshot> snaps(kTimes);
    auto t0 = Clock::now();
    for (auto& s : snaps) {
      if (s.take(tick)) return;
    }
    auto t1 = Clock::now();
    for (const auto& s : snaps) s.put_back();
    auto t2 = Clock::now();
    take_us = std::chrono::duration<double, std::micro>(t1 - t0).count() / kTimes;
    put_back_us = std::chrono::duration<double, std::micro>(t2 - t1).count() / kTimes;
    bytes = static_cast<double>(snaps.front().bytes());
    throw kalvex::plat::RunEnded{0};
  }
  bool done = false;
  double take_us = 0, put_back_us = 0, bytes = 0;
};

void BM_Snapshot(benchmark::State& state) {
  SnapshotTaker taker;
  for (auto _ : state) {
    kalvex::plat::HeadlessBackend backend(640, 480, 1, nullptr);
    kalvex::plat::set_backend(&backend);
    kalvex::plat::set_fixed_seed(77);
    kalvex::runner::KeyScript script;
    std::string error;
    kalvex::runner::read_key_script(long_game(), "keys", "keys", script, error);
    kalvex::plat::Ticker& t = kalvex::plat::ticker();
    t.reset();
    t.set_live_keys(false);
    t.set_script(script.keys);
    t.add_listener(&taker);
    kalvex::cold_start();
    t.start();
    try {
      kalvex::plat::run_resumable(&kalvex::main, nullptr);
    } catch (const kalvex::plat::RunEnded&) {
    }
    t.reset();
    kalvex::plat::set_backend(nullptr);
  }
  state.counters["bytes"] = taker.bytes;
  state.counters["take_us"] = taker.take_us;
  state.counters["put_back_us"] = taker.put_back_us;
}

BENCHMARK(BM_Snapshot)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
