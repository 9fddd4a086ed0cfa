// Whole-game frames on the headless backend, and the two busiest procedures.

#include <benchmark/benchmark.h>

#include "game/state.h"
#include "objects/frame_loop.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex {
namespace {

// Plays: leaves the instruction screen, steers and fires now and then, and
// ends the run after `frames` frames.
class Player : public plat::HeadlessBackend::Listener {
 public:
  explicit Player(long frames) : frames_(frames) {}
  void on_wait(unsigned ms) override {
    if (ms != 40) return;
    ++frame_;
    if (frame_ == 160) plat::keys().push(plat::Keystroke::character('a'));
    if (frame_ > 160 && frame_ % 37 == 0) plat::keys().push(plat::Keystroke::extended(frame_ % 2 ? 75 : 77));
    if (frame_ > 160 && frame_ % 53 == 0) plat::keys().push(plat::Keystroke::character(' '));
    if (frame_ >= frames_) throw plat::RunEnded{0};
  }
  void on_polled(bool) override {}

 private:
  long frames_;
  long frame_ = 0;
};

// Frames of the whole game, intro and instructions included; the figure is
// the time a frame takes to compute and draw, waits excluded.
void BM_GameFrames(benchmark::State& state) {
  const long frames = state.range(0);
  for (auto _ : state) {
    Player player(frames);
    plat::HeadlessBackend backend(640, 480, 1, &player);
    plat::set_backend(&backend);
    plat::keys().clear();
    try {
      kalvex::main();
    } catch (const plat::RunEnded&) {
    }
  }
  state.SetItemsProcessed(state.iterations() * frames);
  plat::set_backend(nullptr);
}
BENCHMARK(BM_GameFrames)->Arg(2000)->Unit(benchmark::kMillisecond);

class Quiet : public plat::HeadlessBackend::Listener {
  void on_wait(unsigned) override {}
  void on_polled(bool) override {}
};

void setup_screen(plat::HeadlessBackend& backend) {
  plat::set_backend(&backend);
  grafik();
  settextjustify(1, 1);
  ballx = 319.0f;
  bally = 239.0f;
  srand(1);
  for (int i = 0; i < kStars; ++i) nollstall_star_init(i);
}

void BM_Stars(benchmark::State& state) {
  Quiet quiet;
  plat::HeadlessBackend backend(640, 480, 1, &quiet);
  setup_screen(backend);
  level = 2;
  for (auto _ : state) {
    ball();
    stars();
  }
  plat::set_backend(nullptr);
}
BENCHMARK(BM_Stars);

// One action frame with all twenty slots in play: motion, drawing, erasing
// and respawns, with the player out of play (no polls, no fire, no flash).
void BM_ObjectLoopLevel20(benchmark::State& state) {
  Quiet quiet;
  plat::HeadlessBackend backend(640, 480, 1, &quiet);
  setup_screen(backend);
  level = 20;
  svart = 10;
  kill = 0;
  liv = 3;
  ch = 49;
  shipx = 319.0f;
  shipy = 239.0f;
  for (int i = 0; i < kSlots; ++i) nollstall(i);
  kill = 2;
  for (auto _ : state) meteorer();
  plat::set_backend(nullptr);
}
BENCHMARK(BM_ObjectLoopLevel20);

}  // namespace
}  // namespace kalvex
