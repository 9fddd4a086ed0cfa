// The window program's settings file: a TOML file of the settings a player
// keeps (the window, the screen mode, messages, keys and buttons), each key
// a row of a table with its default and its comment, so that the file
// --write-config writes and the file read back are one description.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sdl/sdl_backend.h"
#include "platform/seam/bindings.h"
#include "tools/runner/key_script.h"

namespace kalvex::window {

struct Settings {
  int scale = 0;  // 1..16; 0: the largest that fits the display
  bool fullscreen = false;
  plat::Scaling scaling = plat::Scaling::kSharp;
  std::string screenshot_dir;  // empty: the pictures folder's KALVEX folder
  runner::ScreenMode mode = runner::ScreenMode::kVga;
  bool messages = true;
  bool pause_on_focus_loss = false;
  plat::Bindings bindings = plat::Bindings::defaults();
};

// The settings file of this user: kalvex.toml in the settings folder (see
// platform/os/user_dirs.h); empty when there is none (no HOME).
std::string default_settings_path();

// Reads the settings in `text` over `out`. Keys the text does not name keep
// what `out` has. Returns false with one line "settings 'NAME' line N: KEY:
// what is wrong" (NAME is the file's name) for bad TOML, an unknown key, a value of
// the wrong type or range, or a key or button given twice; `out` is then
// left as it was. `canon` tells which key names are keys (see bindings.h).
bool read_settings(std::string_view text, const std::string& name, Settings& out, std::string& error,
                   plat::KeyCanon canon);

// Reads the file at `path` over `out` as read_settings does. A missing file
// is no error when `must_exist` is false (the default file), and leaves
// `out` as it was.
bool load_settings(const std::string& path, bool must_exist, Settings& out, std::string& error,
                   plat::KeyCanon canon);

// The settings file that gives `s`: every key with its comment.
std::string settings_text(const Settings& s);

// The file of the window's last place: window.toml in the state folder;
// empty when there is none.
std::string default_state_path();
// The window's last place from the text of that file; none when the text is
// not such a file (it is the program's own, so a damaged one is ignored).
std::optional<plat::WindowPlace> read_window_state(std::string_view text);
std::string window_state_text(const plat::WindowPlace& p);

// The scaling mode's name in the file and on the command line, and back.
std::string_view scaling_name(plat::Scaling s);
bool scaling_named(std::string_view name, plat::Scaling& out);

}  // namespace kalvex::window
