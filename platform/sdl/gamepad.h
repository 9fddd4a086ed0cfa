// Game controllers in the window: SDL's game-controller layer opens them and
// reports their buttons and left stick, which the shared rules of
// platform/seam/gamepad.h turn into keys. Controllers come and go at any
// time; one that goes away releases whatever it held.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/seam/bindings.h"
#include "platform/seam/gamepad.h"

namespace kalvex::plat::sdl {

using plat::Direction;
using plat::kStickDeadZone;
using plat::stick_direction;

// The open controllers.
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
    PadKeys keys{0};
    int stick_x = 0, stick_y = 0;
  };

  Pad* find(SDL_JoystickID id);
  void add(int device_index);
  void remove(SDL_JoystickID id, double t_ms);

  std::vector<Pad> pads_;
  ButtonBindings buttons_;
  std::function<void(Action)> on_port_;
  std::function<void(bool, const std::string&)> on_connection_;
};

}  // namespace kalvex::plat::sdl
