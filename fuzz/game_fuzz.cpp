// Fuzzes the whole game with a fuzzed key script over a few thousand ticks.
// The input is read two bytes a key: the ticks to wait before it (0..63) and
// which key (the game's own keys more often than the rest). After every frame
// the game's state must be in its ranges, and the run must end: at the tick
// limit, or when the player declines another game.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "game/cold_start.h"
#include "game/state.h"
#include "objects/spawn.h"
#include "platform/seam/backend.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
#include "platform/seam/ticker.h"
#include "player/input.h"
#include "tools/runner/driver.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace {

using namespace kalvex;

constexpr std::uint64_t kTicks = 3000;

// The keys the game reacts to: the arrows, fire, pause, end of play and the
// answers at the prompt.
constexpr plat::Keystroke kGameKeys[] = {
    plat::Keystroke::extended(plat::kScanLeft),
    plat::Keystroke::extended(plat::kScanRight),
    plat::Keystroke::extended(plat::kScanUp),
    plat::Keystroke::extended(plat::kScanDown),
    plat::Keystroke::character(' '),
    plat::Keystroke::character(13),
    plat::Keystroke::character('0'),
    plat::Keystroke::character('y'),
    plat::Keystroke::character('n'),
    plat::Keystroke::character(27),
};
constexpr std::size_t kGameKeyCount = sizeof kGameKeys / sizeof kGameKeys[0];

plat::Keystroke key_of(std::uint8_t b) {
  if (b < 4 * kGameKeyCount) return kGameKeys[b % kGameKeyCount];
  // The rest: any character, or any extended key.
  return (b & 1) != 0 ? plat::Keystroke::character(b)
                      : plat::Keystroke::extended(static_cast<std::uint8_t>(b >> 1));
}

// The state's ranges, checked at every frame end.
class StateCheck : public plat::TickListener {
 public:
  void on_frame_end(std::uint64_t frame, std::uint64_t tick) override {
    FUZZ_CHECK(frame <= tick && tick <= kTicks);
    // -2: a blue saucer and an attacker took the last two ships in one frame.
    FUZZ_CHECK(liv >= -2 && liv <= 10);
    FUZZ_CHECK(skott >= 0 && skott <= 10);
    FUZZ_CHECK(kill >= 0 && kill <= 3);
    FUZZ_CHECK(start >= 0 && start <= 29);
    if (kill == 0 || kill == 2) FUZZ_CHECK(level >= 2);
    if (kill == 3) FUZZ_CHECK(level == -1 || level >= 5);
    FUZZ_CHECK(ballh >= -2.0199986f && ballh <= 2.0199988f);
    FUZZ_CHECK(std::isfinite(shipx) && std::isfinite(shipy) && std::isfinite(poang));
    if (kill != 1) {
      for (int i = 0; i < kSlots; ++i) {
        FUZZ_CHECK(farg[i] >= 9 && farg[i] <= 14);
        FUZZ_CHECK(stor[i] == 0.0f || stor[i] >= 1.0f);
      }
    }
    for (const auto& s : star) {
      for (const float v : s) FUZZ_CHECK(std::isfinite(v));
      FUZZ_CHECK(s[Star::kAge] >= 0.0f);
    }
    ++frames;
  }
  std::uint64_t frames = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<runner::KeyEvent> script;
  std::uint64_t tick = 0;
  for (std::size_t i = 0; i + 1 < size && tick < kTicks; i += 2) {
    tick += data[i] & 63;
    script.push_back({tick, key_of(data[i + 1])});
  }
  const std::uint32_t seed = size > 0 ? data[0] : 1;
  const int height = size > 0 && (data[size - 1] & 1) != 0 ? 350 : 480;

  cold_start();
  plat::keys().clear();
  runner::Options options;
  options.frames = kTicks;
  options.height = height;
  runner::Driver driver(options, std::move(script), nullptr, "");
  plat::HeadlessBackend backend(options.width, height, seed, nullptr);
  plat::set_backend(&backend);
  StateCheck check;
  int status = -1;
  if (driver.begin()) {
    plat::ticker().add_listener(&check);
    try {
      kalvex::main();
      status = 0;  // the player declined another game
    } catch (const plat::RunEnded& e) {
      status = e.status;
    }
    plat::ticker().remove_listener(&check);
  }
  plat::set_backend(nullptr);
  FUZZ_CHECK(status == 0);
  FUZZ_CHECK(driver.tick() <= kTicks);
  return 0;
}
