// Game controllers as a keyboard player's keys: the D-pad and the left stick
// give the four arrows, the buttons a few keys of the game (see kButtonKeys
// in gamepad.cpp). Controllers come and go at any time; one that goes away
// releases whatever it held.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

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

// What a button types; none for the D-pad's buttons, which steer.
std::optional<Keystroke> button_key(SDL_GameControllerButton b);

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

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::vector<std::uint8_t> dpad;  // D-pad buttons held, the latest last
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

  std::vector<Pad> pads_;
};

}  // namespace kalvex::plat::sdl
