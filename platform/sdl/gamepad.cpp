/*
 * Follows controllers as they come and go and turns their input into keys and port actions. SDL
 * events enter through handle(), which opens or closes devices, or finds the sender in pads_ by
 * instance id and hands its button or stick state to that pad's PadKeys. A port action returned
 * there goes on to on_port_. Controller input from a pad not in the list is consumed without
 * effect.
 */
#include "platform/sdl/gamepad.h"

#include <algorithm>

namespace kalvex::plat::sdl {

namespace {

// SDL numbers the buttons as the shared table names them.
static_assert(SDL_CONTROLLER_BUTTON_A == 0 && SDL_CONTROLLER_BUTTON_START == 6 &&
              SDL_CONTROLLER_BUTTON_DPAD_LEFT == 13 && SDL_CONTROLLER_BUTTON_MAX == kPadButtons);

// Key ids of the controllers start above every keyboard scan code.
constexpr int kFirstPadId = 1 << 12;
constexpr int kPadsNamed = 1 << 12;
constexpr int kIdsPerPad = 64;
static_assert(kPadKeyIds <= kIdsPerPad);

// Each controller gets a block of 64 ids from 4096 up: instance 3 starts at 4096 + 3 * 64 = 4288.
// The remainder wraps instance 4096 back to the first block, and the unsigned cast keeps it from
// going negative.
int first_key_id(SDL_JoystickID id) {
  return kFirstPadId + static_cast<int>(static_cast<unsigned>(id) % kPadsNamed) * kIdsPerPad;
}

}  // namespace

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
  // From here on the instance id names the controller; a device index can shift as others are
  // unplugged.
  p.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  p.keys = PadKeys(first_key_id(p.id));
  pads_.push_back(std::move(p));
  if (on_connection_) {
    const char* name = SDL_GameControllerName(c);
    on_connection_(true, name != nullptr ? name : "");
  }
}

void Gamepads::remove(SDL_JoystickID id, double t_ms) {
  const auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
  if (it == pads_.end()) return;
  it->keys.release(t_ms);
  if (on_connection_) {
    // The name belongs to the open controller, so it is read before the close.
    const char* name = SDL_GameControllerName(it->controller);
    on_connection_(false, name != nullptr ? name : "");
  }
  SDL_GameControllerClose(it->controller);
  pads_.erase(it);
}

void Gamepads::release_all(double t_ms) {
  for (Pad& p : pads_) {
    p.keys.release(t_ms);
    // A motion event carries one axis, so a stale value left here would be combined with the next
    // one.
    p.stick_x = p.stick_y = 0;
  }
}

void Gamepads::close_all(double t_ms) {
  while (!pads_.empty()) remove(pads_.back().id, t_ms);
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
      if (Pad* p = find(ev.cbutton.which)) {
        const std::optional<Action> a =
            p->keys.button(buttons_, ev.cbutton.button, ev.type == SDL_CONTROLLERBUTTONDOWN, t_ms);
        if (a && on_port_) on_port_(*a);
      }
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* p = find(ev.caxis.which)) {
        if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) p->stick_x = ev.caxis.value;
        if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) p->stick_y = ev.caxis.value;
        p->keys.stick(buttons_, p->stick_x, p->stick_y, t_ms);
      }
      return true;
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

}  // namespace kalvex::plat::sdl
