// The windowed backend: a desktop window through SDL2, real time, and the
// keyboard of the machine. This header is free of SDL types so that the
// program's entry point can include it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/seam/backend.h"
#include "platform/seam/bindings.h"

namespace kalvex::plat {

// The largest window scale a user can ask for.
inline constexpr int kMaxWindowScale = 16;

// How the picture is scaled to the window.
enum class Scaling : std::uint8_t {
  kSharp,    // whole screen pixels for each game pixel, blends only at their edges
  kNearest,  // each window pixel the game pixel under its centre (uneven rows)
  kInteger,  // whole multiples of 640 x 480 only: even pixels, wider borders
};

// The window's place on the desktop: its inside (without the window
// manager's frame) and whether it was fullscreen.
struct WindowPlace {
  int x = 0, y = 0, w = 0, h = 0;
  bool fullscreen = false;
};

// How the window shows the game.
struct WindowSettings {
  int scale = 0;            // window size in multiples of 640 x 480; 0: the largest that fits
  bool fullscreen = false;  // start in fullscreen
  Scaling scaling = Scaling::kSharp;
  std::string screenshot_dir;                // where PrintScreen saves; empty: the pictures folder
  Bindings bindings = Bindings::defaults();  // keys and buttons (checked by check_bindings)
  bool messages = true;                      // on-screen messages (show_message)
  bool pause_on_focus_loss = false;          // the port's pause when the window loses the focus
  // Told of the port's keys the backend does not handle itself (the clip key).
  std::function<void(Action)> port_action;
  // Where the window was when the game last ended: restored when the display
  // has room for it and `scale` is 0; fullscreen then as it was, or when
  // `fullscreen` asks.
  std::optional<WindowPlace> restore;
  // Told where the window is as it closes (its last place out of
  // fullscreen, and whether it was fullscreen).
  std::function<void(const WindowPlace&)> on_close;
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

// The window's canon of key names, for check_bindings: SDL's own name of the
// key, case-folded; empty for a name SDL does not know.
std::string window_key_canon(std::string_view name);

}  // namespace kalvex::plat
