/*
 * Merges a controller's arrow buttons and stick into one steering direction, so ticker() sees at
 * most one arrow down per controller. Other buttons reach it under ids of their own, or come back
 * to the caller as a port action. The lists of held buttons decide whether an event is a change at
 * all, and release() empties them and centres the stick.
 */
#include "platform/seam/gamepad.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/seam/ticker.h"

namespace kalvex::plat {

// The larger lean picks the axis: (5000, -12000) is up, while the tie (-9000, 9000) goes left.
Direction stick_direction(int x, int y) {
  const int ax = std::abs(x), ay = std::abs(y);
  if (std::max(ax, ay) < kStickDeadZone) return Direction::kNone;
  if (ax >= ay) return x < 0 ? Direction::kLeft : Direction::kRight;
  return y < 0 ? Direction::kUp : Direction::kDown;
}

Keystroke arrow(Direction d) {
  switch (d) {
    case Direction::kLeft:
      return *game_keystroke(Action::kLeft);
    case Direction::kRight:
      return *game_keystroke(Action::kRight);
    case Direction::kUp:
      return *game_keystroke(Action::kUp);
    case Direction::kDown:
      return *game_keystroke(Action::kDown);
    case Direction::kNone:
      break;
  }
  return {};
}

Direction direction_of(Action a) {
  switch (a) {
    case Action::kLeft:
      return Direction::kLeft;
    case Action::kRight:
      return Direction::kRight;
    case Action::kUp:
      return Direction::kUp;
    case Action::kDown:
      return Direction::kDown;
    default:
      return Direction::kNone;
  }
}

void ButtonBindings::set(const Bindings& b) {
  actions_.fill(std::nullopt);
  const auto names = button_names();
  for (std::size_t i = 0; i < kActionCount; ++i) {
    for (const std::string& name : b.buttons[i]) {
      const auto it = std::find(names.begin(), names.end(), fold_key_name(name));
      const auto button = static_cast<std::size_t>(it - names.begin());
      // A name that is not found has the index names.size(), and no index past the array is
      // written. A button named under two actions keeps the later one.
      if (button < actions_.size()) actions_[button] = static_cast<Action>(i);
    }
  }
}

Direction PadKeys::steering_of(const ButtonBindings& bb, std::uint8_t b) {
  const std::optional<Action> a = bb.action(b);
  return a ? direction_of(*a) : Direction::kNone;
}

void PadKeys::release(double t_ms) {
  Ticker& t = ticker();
  if (steering_ != Direction::kNone) t.key_up(first_id_ + static_cast<int>(steering_) - 1, t_ms);
  // A held button that gave only a port action never pressed its id; key_up() ignores any id but
  // the repeating one.
  for (const std::uint8_t b : buttons_) t.key_up(first_id_ + 4 + b, t_ms);
  steering_ = Direction::kNone;
  buttons_.clear();
  dpad_.clear();
  stick_x_ = stick_y_ = 0;
}

void PadKeys::steer(const ButtonBindings& bb, double t_ms) {
  // The D-pad button pressed last wins over the stick.
  const Direction now = dpad_.empty() ? stick_direction(stick_x_, stick_y_) : steering_of(bb, dpad_.back());
  // Stick movement within one direction must not type the arrow again or restart its delay. With
  // left held, pressing and releasing up brings left back as a change, so it is typed anew.
  if (now == steering_) return;
  Ticker& t = ticker();
  if (steering_ != Direction::kNone) t.key_up(first_id_ + static_cast<int>(steering_) - 1, t_ms);
  steering_ = now;
  if (now != Direction::kNone) t.key_down(first_id_ + static_cast<int>(now) - 1, arrow(now), t_ms);
}

void PadKeys::stick(const ButtonBindings& bb, int x, int y, double t_ms) {
  stick_x_ = x;
  stick_y_ = y;
  steer(bb, t_ms);
}

std::optional<Action> PadKeys::button(const ButtonBindings& bb, std::uint8_t b, bool down, double t_ms) {
  if (b >= kPadButtons) return std::nullopt;
  const bool dpad = steering_of(bb, b) != Direction::kNone;
  // The list depends on the bindings passed in, so a button's press and release need the same
  // bindings to meet in one list.
  std::vector<std::uint8_t>& held = dpad ? dpad_ : buttons_;
  const auto it = std::find(held.begin(), held.end(), b);
  if (down == (it != held.end())) return std::nullopt;  // no change
  if (down) {
    held.push_back(b);
  } else {
    held.erase(it);
  }
  if (dpad) {
    steer(bb, t_ms);
    return std::nullopt;
  }
  const std::optional<Action> a = bb.action(b);
  if (a && !is_game_key(*a)) return down ? a : std::nullopt;
  if (down) {
    // A button given to nothing still takes over the repeat, as a key that
    // types nothing does.
    ticker().key_down(first_id_ + 4 + b, a ? game_keystroke(*a) : std::nullopt, t_ms);
  } else {
    ticker().key_up(first_id_ + 4 + b, t_ms);
  }
  return std::nullopt;
}

}  // namespace kalvex::plat
