// Key scripts: which keystrokes enter the keyboard buffer at which tick.
//
//   # comment
//   0    enter          # at tick 0: before the game starts
//   120  left left space
//   300  y code:27
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/ticker.h"

namespace kalvex::runner {

using KeyEvent = plat::TimedKey;

// Parses a whole script into events sorted by tick, keeping the order of the
// file within a tick. Returns false with "keys line N: ..." for the first bad
// line.
bool parse_key_script(std::string_view text, std::vector<KeyEvent>& out, std::string& error);

// One key name: left right up down, space enter esc, one character 33..126
// other than '#', or code:N with N 1..255.
bool parse_key_name(std::string_view name, plat::Keystroke& out);

}  // namespace kalvex::runner
