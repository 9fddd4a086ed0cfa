// Game controllers as a keyboard player's keys, for every backend: the left
// stick and the buttons given to the arrows (the D-pad's, by default) steer,
// the other buttons type the game keys they are given to or do the port's
// action (see bindings.h). A backend reads its controllers its own way and
// hands each one's buttons and stick to a PadKeys here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/seam/bindings.h"
#include "platform/seam/keyboard.h"

namespace kalvex::plat {

// A direction of the D-pad or the stick.
enum class Direction : std::uint8_t { kNone, kLeft, kRight, kUp, kDown };

// How far the stick must lean (of 32767) before it counts: a quarter.
inline constexpr int kStickDeadZone = 8000;

// The stick's direction: none inside the dead zone, else the axis that leans
// further, horizontal on a tie. y grows downwards.
Direction stick_direction(int x, int y);

// The arrow of a direction.
Keystroke arrow(Direction d);

// The direction an arrow game key steers; none for any other action.
Direction direction_of(Action a);

// A controller's buttons are numbered as button_names() lists them (0 the
// south button "a", ... 13 "dpleft", ...).
inline constexpr std::size_t kPadButtons = 21;

// Which action each controller button is given to.
class ButtonBindings {
 public:
  ButtonBindings() { set(Bindings::defaults()); }
  // Takes the buttons of `b` (assumed checked by check_bindings).
  void set(const Bindings& b);
  // The action of a button; none for a button given to nothing.
  std::optional<Action> action(std::uint8_t button) const {
    return button < actions_.size() ? actions_[button] : std::nullopt;
  }

 private:
  std::array<std::optional<Action>, kPadButtons> actions_{};
};

// One controller's keys. Each direction and button press reaches ticker()
// as a key of its own, with ids from `first_key_id` on (kPadKeyIds of them):
// a new direction is a new keystroke that takes over the typematic repeat,
// as pressing another arrow key does; a release ends it.
inline constexpr int kPadKeyIds = 4 + static_cast<int>(kPadButtons);
class PadKeys {
 public:
  explicit PadKeys(int first_key_id) : first_id_(first_key_id) {}
  // A button went down or up at `t_ms` (the ticker's clock). Returns the
  // port's action of a button given to one, at its press: never a key of the
  // game.
  std::optional<Action> button(const ButtonBindings& bb, std::uint8_t b, bool down, double t_ms);
  // The left stick is at (x, y), each -32768..32767.
  void stick(const ButtonBindings& bb, int x, int y, double t_ms);
  // Releases whatever this controller holds (it went away, or the window
  // lost the focus).
  void release(double t_ms);

 private:
  void steer(const ButtonBindings& bb, double t_ms);
  static Direction steering_of(const ButtonBindings& bb, std::uint8_t b);

  int first_id_;
  std::vector<std::uint8_t> dpad_;  // steering buttons held, the latest last
  int stick_x_ = 0, stick_y_ = 0;
  Direction steering_ = Direction::kNone;  // the direction pressed now
  std::vector<std::uint8_t> buttons_;      // other buttons held
};

}  // namespace kalvex::plat
