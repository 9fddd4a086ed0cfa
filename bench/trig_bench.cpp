// Sine and cosine of the game's angles, as the starfield and the objects take
// them: the cosine and then the sine of one float angle, over a table of
// angles like theirs (0 to 80 radians). items_per_second counts pairs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/dos/trig.h"

namespace {

void BM_SinCosPair(benchmark::State& state) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> angle(0.0f, 80.0f);
  std::vector<float> angles(4096);
  for (auto& a : angles) a = angle(rng);
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = angles[i++ & 4095];
    benchmark::DoNotOptimize(kalvex::trig::cos(x));
    benchmark::DoNotOptimize(kalvex::trig::sin(x));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SinCosPair);

}  // namespace
