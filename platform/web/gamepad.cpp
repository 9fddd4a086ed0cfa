#include "platform/web/gamepad.h"

#include <emscripten/html5.h>

#include <array>
#include <cmath>

namespace kalvex::plat::web {
namespace {

// The browser's standard layout, button by button: south, east, west,
// north, the shoulders, the triggers, back, start, the sticks, the D-pad's
// up, down, left and right, the guide button, the touchpad.
constexpr std::array<int, 18> kStandard = {0, 1, 2, 3, 9, 10, -1, -1, 4, 6, 7, 8, 11, 12, 13, 14, 5, 20};

// Reading the controllers more often than this gains nothing.
constexpr double kPollGapMs = 4;
// Key ids of the controllers: above every key id the page gives.
constexpr int kFirstPadId = 1 << 24;

int axis_value(double v) {
  if (!(v == v)) return 0;  // NaN from a broken driver
  return static_cast<int>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767));
}

}  // namespace

int standard_button(int index) {
  return index >= 0 && index < static_cast<int>(kStandard.size()) ? kStandard[static_cast<std::size_t>(index)]
                                                                  : -1;
}

void WebPads::release_all(double t_ms) {
  for (Pad& p : pads_) {
    p.keys.release(t_ms);
    // What is still held counts again only once released and pressed anew.
    for (std::size_t i = 0; i < p.pressed.size(); ++i) p.pressed[i] = true;
  }
}

void WebPads::poll(double t_ms) {
  if (t_ms - last_poll_ms_ < kPollGapMs) return;
  last_poll_ms_ = t_ms;
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
  const int n = emscripten_get_num_gamepads();
  if (n > static_cast<int>(pads_.size())) pads_.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < static_cast<int>(pads_.size()); ++i) {
    Pad& p = pads_[static_cast<std::size_t>(i)];
    EmscriptenGamepadEvent s{};
    const bool here =
        i < n && emscripten_get_gamepad_status(i, &s) == EMSCRIPTEN_RESULT_SUCCESS && s.connected;
    if (!here) {
      if (p.connected) {
        p.keys.release(t_ms);
        p.connected = false;
        if (on_connection_) on_connection_(false, p.name);
      }
      continue;
    }
    if (!p.connected) {
      p = Pad{};
      p.connected = true;
      p.name = s.id;
      p.keys = PadKeys(kFirstPadId + i * kPadKeyIds);
      if (on_connection_) on_connection_(true, p.name);
    }
    const int buttons = std::min(s.numButtons, 64);
    p.pressed.resize(static_cast<std::size_t>(std::max(buttons, 0)), false);
    for (int b = 0; b < buttons; ++b) {
      const bool down = s.digitalButton[b] != 0;
      if (down == p.pressed[static_cast<std::size_t>(b)]) continue;
      p.pressed[static_cast<std::size_t>(b)] = down;
      const int button = standard_button(b);
      if (button < 0) continue;
      const auto a = p.keys.button(buttons_, static_cast<std::uint8_t>(button), down, t_ms);
      if (a && on_port_) on_port_(*a);
    }
    if (s.numAxes >= 2) p.keys.stick(buttons_, axis_value(s.axis[0]), axis_value(s.axis[1]), t_ms);
  }
}

}  // namespace kalvex::plat::web
