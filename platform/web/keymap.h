// The web backend's key table: which keystroke a key the browser reports
// gives, from the key's value (KeyboardEvent.key: the character typed with
// the user's own layout, Shift and Caps Lock applied, or the name of a named
// key) and the modifiers held; and the binding table's keys as the browser
// names them, for the page's settings. Free of the browser, so it is tested
// natively.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/seam/bindings.h"
#include "platform/seam/keyboard.h"

namespace kalvex::plat::web {

enum class KeyAction : std::uint8_t {
  kNone,              // nothing: left to the browser (Meta, Alt, F11, F12, ...)
  kStroke,            // delivers `stroke` to the key buffer
  kToggleFullscreen,  // the fullscreen row's keys (Alt+Enter)
  kScreenshot,        // the screenshot row's keys (PrintScreen)
};

struct KeyResult {
  KeyAction action = KeyAction::kNone;
  Keystroke stroke{};
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// Printable characters 32..126 as themselves, Ctrl+letter as 1..26, the
// arrows and the navigation keys and F1..F10 as extended keys, Enter, Esc,
// Backspace and Tab as their control codes (Shift+Tab extended 15); the
// default keys of the binding table's fullscreen and screenshot rows as
// those actions.
KeyResult map_key(std::string_view key, Modifiers mods);

// The KeyboardEvent.key value of a key named as the binding table names it
// (SDL's names, any case): "Left" -> "ArrowLeft", "Space" -> " ", "A" -> "a"
// (the key's own character, without Shift), "Keypad Enter" -> "Enter".
// Empty for a key the page leaves to the browser (F11, F12, ...).
std::string browser_key(std::string_view name);

// A game key the page lets the player move to another key: its name in the
// settings, what it does, and the key value that types its keystroke by
// default (the page turns a key moved there into that value).
struct PageBinding {
  Action action;
  std::string_view name;
  std::string_view label;
  std::string key;
};
// The binding table's game keys in its order, each with the browser key of
// its first default key that has one.
std::vector<PageBinding> page_bindings();

// What the page's script needs of the key tables, as JSON:
//   {"bindings": [{"name": "left", "label": "steer left", "key": "ArrowLeft"}, ...],
//    "named": ["ArrowUp", ...],     named keys that type a keystroke
//    "port": [{"key": "Enter", "alt": true}, ...]}  keys of the port's actions
std::string page_keys_json();

}  // namespace kalvex::plat::web
