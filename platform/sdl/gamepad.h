// Game controllers as a keyboard player's keys: the left stick and the
// buttons given to the arrows (the D-pad's, by default) steer, the other
// buttons type the game keys they are given to or do the port's action (see
// platform/seam/bindings.h). Controllers come and go at any time; one that
// goes away releases whatever it held.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/seam/bindings.h"
#include "platform/seam/keyboard.h"

namespace kalvex::plat::sdl {

// A direction of the D-pad or the stick.
enum class Direction : std::uint8_t { kNone, kLeft, kRight, kUp, kDown };

// How far the stick must lean (of 32767) before it counts.
inline constexpr int kStickDeadZone = 8000;

// The stick's direction: none inside the dead zone, else the axis that leans
// further, horizontal on a tie. y grows downwards, as SDL gives it.
Direction stick_direction(int x, int y);

// The arrow of a direction.
Keystroke arrow(Direction d);

// The direction an arrow game key steers; none for any other action.
Direction direction_of(Action a);

// Which action each controller button is given to, by SDL's button numbers.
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
  std::array<std::optional<Action>, SDL_CONTROLLER_BUTTON_MAX> actions_{};
};

// The open controllers. Each direction and button press reaches ticker() as
// a key of its own: a new direction is a new keystroke that takes over the
// typematic repeat; a release ends it.
class Gamepads {
 public:
  Gamepads() = default;
  ~Gamepads() { close_all(0); }
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Handles a controller event at `t_ms` (the ticker's clock). Returns false
  // for an event of another kind.
  bool handle(const SDL_Event& ev, double t_ms);
  // Releases every key the controllers hold (the window lost the focus, and
  // their events stop until it comes back).
  void release_all(double t_ms);
  // Releases every key the controllers hold and closes them.
  void close_all(double t_ms);
  std::size_t open_count() const { return pads_.size(); }
  // The buttons' bindings; the defaults until set.
  void set_bindings(const Bindings& b) { buttons_.set(b); }
  // Called with the port's action of a button given to one, at its press.
  void on_port_action(std::function<void(Action)> f) { on_port_ = std::move(f); }
  // Called when a controller is connected (true) or disconnected, with its name.
  void on_connection(std::function<void(bool, const std::string&)> f) { on_connection_ = std::move(f); }

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::vector<std::uint8_t> dpad;  // steering buttons held, the latest last
    int stick_x = 0, stick_y = 0;
    Direction steering = Direction::kNone;  // the direction pressed now
    std::vector<std::uint8_t> buttons;      // other buttons held
  };

  Pad* find(SDL_JoystickID id);
  void add(int device_index);
  void remove(SDL_JoystickID id, double t_ms);
  void button(Pad& p, std::uint8_t b, bool down, double t_ms);
  void steer(Pad& p, double t_ms);
  void release(Pad& p, double t_ms);
  static int key_id(const Pad& p, int slot);

  Direction steering_of(std::uint8_t b) const;

  std::vector<Pad> pads_;
  ButtonBindings buttons_;
  std::function<void(Action)> on_port_;
  std::function<void(bool, const std::string&)> on_connection_;
};

}  // namespace kalvex::plat::sdl
