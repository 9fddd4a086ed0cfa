// Headless play frames as kalvex-headless runs them: seed 1 and the play
// script bench/play.keys (space at 151, then an arrow every 37 ticks, space
// every 53, y every 50), with and without a trace. The trace goes to
// /dev/null, so the figure is that of computing and formatting it. The same
// script times the whole program:
//   taskset -c 2 kalvex-headless --seed 1 --keys bench/play.keys --frames 100000 [--trace /dev/null]
// Targets: at most 15 us a frame without a trace and 25 us with one.
#include <benchmark/benchmark.h>

#include "tools/runner/driver.h"

namespace {

using kalvex::runner::Options;

void play(benchmark::State& state, bool traced) {
  Options options;
  options.seed = 1;
  options.keys = KALVEX_PLAY_KEYS;
  options.frames = static_cast<std::uint64_t>(state.range(0));
  if (traced) options.trace = "/dev/null";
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
