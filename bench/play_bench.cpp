// Headless play frames as kalvex-headless runs them: seed 1 and a play
// script of space every 10 ticks, an arrow every 50 and y every 100 (which
// also answers the play-again prompt), with and without a trace. The trace
// goes to /dev/null, so the figure is that of computing and formatting it.
// Targets: at most 10 us a frame without a trace and 25 us with one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/runner/driver.h"

namespace {

using kalvex::runner::Options;

// The play script as a file, made once.
const std::string& play_script() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kalvex-play-XXXXXX";
    const int fd = mkstemp(p.data());
    if (fd < 0) return std::string();
    std::FILE* f = fdopen(fd, "w");
    static const char* const kArrows[] = {"left", "up", "right", "down"};
    for (int t = 160; t <= 200000; t += 10) {
      std::fprintf(f, "%d space%s%s%s\n", t, t % 50 == 0 ? " " : "", t % 50 == 0 ? kArrows[(t / 50) % 4] : "",
                   t % 100 == 0 ? " y" : "");
    }
    std::fclose(f);
    std::atexit([] { std::remove(play_script().c_str()); });
    return p;
  }();
  return path;
}

void play(benchmark::State& state, bool traced) {
  Options options;
  options.seed = 1;
  options.keys = play_script();
  options.frames = static_cast<std::uint64_t>(state.range(0));
  if (traced) options.trace = "/dev/null";
  if (options.keys.empty()) {
    state.SkipWithError("cannot write the play script");
    return;
  }
  for (auto _ : state) {
    if (kalvex::runner::run(options) != 0) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  // Frames a second: 100k/s is 10 us a frame.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlayFrames(benchmark::State& state) { play(state, false); }
void BM_PlayFramesTraced(benchmark::State& state) { play(state, true); }

BENCHMARK(BM_PlayFrames)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayFramesTraced)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
