// The windowed backend: a desktop window through SDL2, real time, and the
// keyboard of the machine. This header is free of SDL types so that the
// program's entry point can include it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/seam/backend.h"
#include "platform/seam/bindings.h"

namespace kalvex::plat {

// How the window shows the game.
struct WindowSettings {
  int scale = 0;               // window size in multiples of the screen; 0: the largest that fits
  bool fullscreen = false;     // start in fullscreen
  bool integer_scale = false;  // the picture only in whole multiples of the screen
  std::string screenshot_dir;  // where PrintScreen saves; empty: the pictures folder
  Bindings bindings = Bindings::defaults();  // keys and buttons (checked by check_bindings)
  bool messages = true;                      // on-screen messages (show_message)
  // Told of the port's keys the backend does not handle itself (the clip key).
  std::function<void(Action)> port_action;
};

// A backend that opens a window titled "KALVEX" showing the screen at the
// settings' scale, kept at its aspect ratio with black borders. It catches
// SIGINT, SIGTERM and SIGHUP from open() to close() (see end_signals.h);
// after one of them, or when the window is closed, the next poll or wait
// throws RunEnded{0}, and a game held up by a display that does not answer
// ends with status 0 half a second after the signal. PrintScreen saves a screenshot and is never a
// key of the game; game controllers are keys (see gamepad.h). Messages are
// drawn in the picture's lower left corner in the game's 8 x 8 font, at the
// picture's whole scale, white on a darkened box.
std::unique_ptr<Backend> make_sdl_backend(const WindowSettings& settings = {});

}  // namespace kalvex::plat
