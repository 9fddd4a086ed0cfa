// The web backend's key table: which keystroke a key the browser reports
// gives, from the key's value (KeyboardEvent.key: the character typed with
// the user's own layout, Shift and Caps Lock applied, or the name of a named
// key) and the modifiers held. Free of the browser, so it is tested natively.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/seam/keyboard.h"

namespace kalvex::plat::web {

enum class KeyAction : std::uint8_t {
  kNone,              // nothing: left to the browser (Meta, Alt, F11, F12, ...)
  kStroke,            // delivers `stroke` to the key buffer
  kToggleFullscreen,  // Alt+Enter
  kScreenshot,        // PrintScreen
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
// Backspace and Tab as their control codes (Shift+Tab extended 15).
KeyResult map_key(std::string_view key, Modifiers mods);

}  // namespace kalvex::plat::web
