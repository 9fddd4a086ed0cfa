#include "platform/sdl/gamepad.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/seam/ticker.h"

namespace kalvex::plat::sdl {

namespace {

// Key ids of the controllers start above every keyboard scan code.
constexpr int kFirstPadId = 1 << 12;
constexpr int kSlotsPerPad = 64;  // 4 directions, then the buttons
constexpr int kPadsNamed = 1 << 12;

}  // namespace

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
  for (std::size_t i = 0; i < kActionCount; ++i) {
    for (const std::string& name : b.buttons[i]) {
      const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
      if (button > SDL_CONTROLLER_BUTTON_INVALID && button < SDL_CONTROLLER_BUTTON_MAX) {
        actions_[static_cast<std::size_t>(button)] = static_cast<Action>(i);
      }
    }
  }
}

Direction Gamepads::steering_of(std::uint8_t b) const {
  const std::optional<Action> a = buttons_.action(b);
  return a ? direction_of(*a) : Direction::kNone;
}

int Gamepads::key_id(const Pad& p, int slot) {
  return kFirstPadId + static_cast<int>(static_cast<unsigned>(p.id) % kPadsNamed) * kSlotsPerPad + slot;
}

Gamepads::Pad* Gamepads::find(SDL_JoystickID id) {
  for (Pad& p : pads_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

void Gamepads::add(int device_index) {
  // A controller present at start-up is announced as added too.
  if (find(SDL_JoystickGetDeviceInstanceID(device_index)) != nullptr) return;
  SDL_GameController* c = SDL_GameControllerOpen(device_index);
  if (c == nullptr) return;
  Pad p;
  p.controller = c;
  p.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  pads_.push_back(std::move(p));
  if (on_connection_) {
    const char* name = SDL_GameControllerName(c);
    on_connection_(true, name != nullptr ? name : "");
  }
}

void Gamepads::release(Pad& p, double t_ms) {
  Ticker& t = ticker();
  if (p.steering != Direction::kNone) t.key_up(key_id(p, static_cast<int>(p.steering) - 1), t_ms);
  for (const std::uint8_t b : p.buttons) t.key_up(key_id(p, 4 + b), t_ms);
  p.steering = Direction::kNone;
  p.buttons.clear();
  p.dpad.clear();
  p.stick_x = p.stick_y = 0;
}

void Gamepads::remove(SDL_JoystickID id, double t_ms) {
  const auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
  if (it == pads_.end()) return;
  release(*it, t_ms);
  if (on_connection_) {
    const char* name = SDL_GameControllerName(it->controller);
    on_connection_(false, name != nullptr ? name : "");
  }
  SDL_GameControllerClose(it->controller);
  pads_.erase(it);
}

void Gamepads::release_all(double t_ms) {
  for (Pad& p : pads_) release(p, t_ms);
}

void Gamepads::close_all(double t_ms) {
  while (!pads_.empty()) remove(pads_.back().id, t_ms);
}

void Gamepads::steer(Pad& p, double t_ms) {
  // The D-pad button pressed last wins over the stick.
  const Direction now = p.dpad.empty() ? stick_direction(p.stick_x, p.stick_y) : steering_of(p.dpad.back());
  if (now == p.steering) return;
  Ticker& t = ticker();
  if (p.steering != Direction::kNone) t.key_up(key_id(p, static_cast<int>(p.steering) - 1), t_ms);
  p.steering = now;
  if (now != Direction::kNone) t.key_down(key_id(p, static_cast<int>(now) - 1), arrow(now), t_ms);
}

void Gamepads::button(Pad& p, std::uint8_t b, bool down, double t_ms) {
  if (b >= kSlotsPerPad - 4) return;
  const bool dpad = steering_of(b) != Direction::kNone;
  std::vector<std::uint8_t>& held = dpad ? p.dpad : p.buttons;
  const auto it = std::find(held.begin(), held.end(), b);
  if (down == (it != held.end())) return;  // no change
  if (down) {
    held.push_back(b);
  } else {
    held.erase(it);
  }
  if (dpad) {
    steer(p, t_ms);
    return;
  }
  const std::optional<Action> a = buttons_.action(b);
  if (a && !is_game_key(*a)) {
    // The port's own action: never a key of the game.
    if (down && on_port_) on_port_(*a);
    return;
  }
  if (down) {
    // A button given to nothing still takes over the repeat, as a key that
    // types nothing does.
    ticker().key_down(key_id(p, 4 + b), a ? game_keystroke(*a) : std::nullopt, t_ms);
  } else {
    ticker().key_up(key_id(p, 4 + b), t_ms);
  }
}

bool Gamepads::handle(const SDL_Event& ev, double t_ms) {
  switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
      add(ev.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      remove(ev.cdevice.which, t_ms);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (Pad* p = find(ev.cbutton.which))
        button(*p, ev.cbutton.button, ev.type == SDL_CONTROLLERBUTTONDOWN, t_ms);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* p = find(ev.caxis.which)) {
        if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) p->stick_x = ev.caxis.value;
        if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) p->stick_y = ev.caxis.value;
        steer(*p, t_ms);
      }
      return true;
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

}  // namespace kalvex::plat::sdl
