// The key table: which keystroke each key of a US-layout PC keyboard gives.
#include <SDL.h>

#include <array>

#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {
namespace {

constexpr Keystroke ch(char c) { return Keystroke::character(static_cast<std::uint8_t>(c)); }
constexpr Keystroke ext(std::uint8_t scan) { return Keystroke::extended(scan); }
constexpr Keystroke kNothing{};

// Keys whose keystroke depends only on Shift: the digits and punctuation of
// the main block, the whitespace and control keys, the navigation and
// function keys, and the keypad keys that Num Lock leaves alone. Letters are
// not here: their case also follows Caps Lock (see map_key).
struct ShiftRow {
  SDL_Keycode key;
  Keystroke plain;
  Keystroke shifted;
};
// Searched from the top by map_key; a key other than a letter with no row here or in the keypad
// table, such as F11, gives no keystroke. Rows whose two columns are the same ignore Shift; Tab is
// the one that changes from a character to an extended key.
constexpr std::array kShiftRows = {
    ShiftRow{SDLK_BACKQUOTE, ch('`'), ch('~')},
    ShiftRow{SDLK_1, ch('1'), ch('!')},
    ShiftRow{SDLK_2, ch('2'), ch('@')},
    ShiftRow{SDLK_3, ch('3'), ch('#')},
    ShiftRow{SDLK_4, ch('4'), ch('$')},
    ShiftRow{SDLK_5, ch('5'), ch('%')},
    ShiftRow{SDLK_6, ch('6'), ch('^')},
    ShiftRow{SDLK_7, ch('7'), ch('&')},
    ShiftRow{SDLK_8, ch('8'), ch('*')},
    ShiftRow{SDLK_9, ch('9'), ch('(')},
    ShiftRow{SDLK_0, ch('0'), ch(')')},
    ShiftRow{SDLK_MINUS, ch('-'), ch('_')},
    ShiftRow{SDLK_EQUALS, ch('='), ch('+')},
    ShiftRow{SDLK_LEFTBRACKET, ch('['), ch('{')},
    ShiftRow{SDLK_RIGHTBRACKET, ch(']'), ch('}')},
    ShiftRow{SDLK_BACKSLASH, ch('\\'), ch('|')},
    ShiftRow{SDLK_SEMICOLON, ch(';'), ch(':')},
    ShiftRow{SDLK_QUOTE, ch('\''), ch('"')},
    ShiftRow{SDLK_COMMA, ch(','), ch('<')},
    ShiftRow{SDLK_PERIOD, ch('.'), ch('>')},
    ShiftRow{SDLK_SLASH, ch('/'), ch('?')},
    ShiftRow{SDLK_SPACE, ch(' '), ch(' ')},
    ShiftRow{SDLK_RETURN, ch(13), ch(13)},
    ShiftRow{SDLK_KP_ENTER, ch(13), ch(13)},
    ShiftRow{SDLK_ESCAPE, ch(27), ch(27)},
    ShiftRow{SDLK_BACKSPACE, ch(8), ch(8)},
    ShiftRow{SDLK_TAB, ch(9), ext(15)},
    ShiftRow{SDLK_KP_DIVIDE, ch('/'), ch('/')},
    ShiftRow{SDLK_KP_MULTIPLY, ch('*'), ch('*')},
    ShiftRow{SDLK_KP_MINUS, ch('-'), ch('-')},
    ShiftRow{SDLK_KP_PLUS, ch('+'), ch('+')},
    ShiftRow{SDLK_UP, ext(kScanUp), ext(kScanUp)},
    ShiftRow{SDLK_DOWN, ext(kScanDown), ext(kScanDown)},
    ShiftRow{SDLK_LEFT, ext(kScanLeft), ext(kScanLeft)},
    ShiftRow{SDLK_RIGHT, ext(kScanRight), ext(kScanRight)},
    ShiftRow{SDLK_HOME, ext(kScanHome), ext(kScanHome)},
    ShiftRow{SDLK_END, ext(kScanEnd), ext(kScanEnd)},
    ShiftRow{SDLK_PAGEUP, ext(kScanPgUp), ext(kScanPgUp)},
    ShiftRow{SDLK_PAGEDOWN, ext(kScanPgDn), ext(kScanPgDn)},
    ShiftRow{SDLK_INSERT, ext(kScanInsert), ext(kScanInsert)},
    ShiftRow{SDLK_DELETE, ext(kScanDelete), ext(kScanDelete)},
    ShiftRow{SDLK_F1, ext(kScanF1), ext(kScanF1)},
    ShiftRow{SDLK_F2, ext(kScanF2), ext(kScanF2)},
    ShiftRow{SDLK_F3, ext(kScanF3), ext(kScanF3)},
    ShiftRow{SDLK_F4, ext(kScanF4), ext(kScanF4)},
    ShiftRow{SDLK_F5, ext(kScanF5), ext(kScanF5)},
    ShiftRow{SDLK_F6, ext(kScanF6), ext(kScanF6)},
    ShiftRow{SDLK_F7, ext(kScanF7), ext(kScanF7)},
    ShiftRow{SDLK_F8, ext(kScanF8), ext(kScanF8)},
    ShiftRow{SDLK_F9, ext(kScanF9), ext(kScanF9)},
    ShiftRow{SDLK_F10, ext(kScanF10), ext(kScanF10)},
    ShiftRow{SDLK_F12, ext(kScanF12), ext(kScanF12)},
};

// Keypad keys that give a digit with Num Lock on and a navigation key with it
// off; Shift inverts Num Lock while it is held.
struct KeypadRow {
  SDL_Keycode key;
  Keystroke num;
  Keystroke nav;
};
constexpr std::array kKeypadRows = {
    KeypadRow{SDLK_KP_7, ch('7'), ext(kScanHome)},
    KeypadRow{SDLK_KP_8, ch('8'), ext(kScanUp)},
    KeypadRow{SDLK_KP_9, ch('9'), ext(kScanPgUp)},
    KeypadRow{SDLK_KP_4, ch('4'), ext(kScanLeft)},
    KeypadRow{SDLK_KP_5, ch('5'), kNothing},
    KeypadRow{SDLK_KP_6, ch('6'), ext(kScanRight)},
    KeypadRow{SDLK_KP_1, ch('1'), ext(kScanEnd)},
    KeypadRow{SDLK_KP_2, ch('2'), ext(kScanDown)},
    KeypadRow{SDLK_KP_3, ch('3'), ext(kScanPgDn)},
    KeypadRow{SDLK_KP_0, ch('0'), ext(kScanInsert)},
    KeypadRow{SDLK_KP_PERIOD, ch('.'), ext(kScanDelete)},
};

// Code and scan both zero mean no keystroke, so keypad 5 with Num Lock off comes out as an empty
// result instead of a stroke.
KeyResult stroke(Keystroke k) {
  if (k.code == 0 && k.scan == 0) return {};
  return {KeyAction::kStroke, k, Action::kCount};
}

}  // namespace

// Tries the cases in order: Alt, letters, other Ctrl chords, then the two tables. The order
// matters, since the tables look only at Shift and Num Lock and would let an Alt or Ctrl chord
// type the plain character.
KeyResult map_key(SDL_Keycode key, std::uint16_t mod) {
  // The Shift, Ctrl and Alt masks each cover the left and the right key, so either side counts.
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool caps = (mod & KMOD_CAPS) != 0;
  const bool num = (mod & KMOD_NUM) != 0;

  if (alt) return {};
  // SDL's letter key codes are the lower-case ASCII characters whatever Shift says, in one
  // unbroken run, so the offset from SDLK_a is the letter's place in the alphabet, 0 to 25.
  if (key >= SDLK_a && key <= SDLK_z) {
    const int index = key - SDLK_a;
    // Ctrl gives the ASCII control characters: Ctrl+A is 1, Ctrl+C is 1 + 2 = 3, Ctrl+Z is 26.
    // Shift and Caps Lock make no difference here.
    if (ctrl) return stroke(ch(static_cast<char>(1 + index)));
    // Shift and Caps Lock cancel out: with both on, Q gives 'q', with either alone 'Q'.
    const bool upper = shift != caps;
    return stroke(ch(static_cast<char>((upper ? 'A' : 'a') + index)));
  }
  // Letters have returned by now; Ctrl with Enter, an arrow or a digit types nothing, which lets
  // KeyBindings::map give such a chord to an unprefixed port key.
  if (ctrl) return {};
  for (const auto& r : kShiftRows) {
    if (r.key == key) return stroke(shift ? r.shifted : r.plain);
  }
  for (const auto& r : kKeypadRows) {
    // With Num Lock on, keypad 7 gives '7' and Shift turns it into Home; with Num Lock off the two
    // trade places.
    if (r.key == key) return stroke(num != shift ? r.num : r.nav);
  }
  return {};
}

}  // namespace kalvex::plat::sdl
