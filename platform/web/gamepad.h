// Game controllers in the browser (the Gamepad API): each controller the
// browser lists is read at the backend's polls, its buttons and left stick
// handed to the shared rules of platform/seam/gamepad.h, so that they play
// exactly as in the window. Controllers come and go at any time; one that
// goes away releases whatever it held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/seam/bindings.h"
#include "platform/seam/gamepad.h"

namespace kalvex::plat::web {

// The controller button (numbered as button_names() lists them) of a button
// of the browser's standard layout; -1 for one that has none (the triggers,
// which the window reads as axes).
int standard_button(int index);

class WebPads {
 public:
  // Reads the controllers at `t_ms` (the ticker's clock); at most every few
  // milliseconds, however often it is called.
  void poll(double t_ms);
  // Releases every key the controllers hold (the page was hidden or lost
  // the focus).
  void release_all(double t_ms);
  // Called with the port's action of a button given to one, at its press.
  void on_port_action(std::function<void(Action)> f) { on_port_ = std::move(f); }
  // Called when a controller is connected (true) or disconnected, with its name.
  void on_connection(std::function<void(bool, const std::string&)> f) { on_connection_ = std::move(f); }

 private:
  struct Pad {
    bool connected = false;
    std::string name;
    PadKeys keys{0};
    std::vector<bool> pressed;  // by standard button index
  };

  std::vector<Pad> pads_;  // by the browser's index
  ButtonBindings buttons_;
  double last_poll_ms_ = -1e9;
  std::function<void(Action)> on_port_;
  std::function<void(bool, const std::string&)> on_connection_;
};

}  // namespace kalvex::plat::web
