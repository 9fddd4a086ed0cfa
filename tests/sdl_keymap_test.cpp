// The window's key table: which keystroke a key press gives, with the
// default bindings and with remapped ones.
// Built only with the windowed backend (its SDL headers are on the path then).
#if __has_include(<SDL.h>)
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {
namespace {

// KMOD_NONE is an enumerator, so this constant gives it the 16-bit type that the rows below hold
// for modifiers.
constexpr std::uint16_t kNoMod = KMOD_NONE;

// One expectation: key and mod go in, while action, stroke and port are what must come out. The
// text in what serves only to name the row when it fails.
struct Case {
  const char* what;
  SDL_Keycode key;
  std::uint16_t mod;
  KeyAction action;
  Keystroke stroke;
  // kCount stands for no port action. Rows that leave the field out, as chr, ext and none do,
  // therefore also demand that the result carries no port action.
  Action port = Action::kCount;
};

// A key that gives a character. The code is an int so that a row can write 'A' as well as 78. It
// is cut to a byte, so it has to lie in 0..255.
constexpr Case chr(const char* what, SDL_Keycode key, std::uint16_t mod, int code) {
  return {what, key, mod, KeyAction::kStroke, Keystroke::character(static_cast<std::uint8_t>(code))};
}
// A key known by its scan code instead of a character. The gamepad tests show how such a keystroke
// reaches the buffer: as two codes, 0 and then the scan code.
constexpr Case ext(const char* what, SDL_Keycode key, std::uint16_t mod, int scan) {
  return {what, key, mod, KeyAction::kStroke, Keystroke::extended(static_cast<std::uint8_t>(scan))};
}
// The empty stroke is compared too, so a result of kNone that still carries a code or scan fails.
constexpr Case none(const char* what, SDL_Keycode key, std::uint16_t mod) {
  return {what, key, mod, KeyAction::kNone, {}};
}
// A key taken by the port itself. The stroke must be empty, so the row fails if the key also gives
// the game something to read.
constexpr Case port(const char* what, SDL_Keycode key, std::uint16_t mod, Action a) {
  return {what, key, mod, KeyAction::kPort, {}, a};
}
constexpr Case full(const char* what, SDL_Keycode key, std::uint16_t mod) {
  return port(what, key, mod, Action::kFullscreen);
}

// Looks up every row and compares all the fields of the result, whatever its action. The bindings
// and the replay mode must be set beforehand, since the lookup depends on both.
void expect_cases(const KeyBindings& keys, std::span<const Case> cases) {
  for (const Case& c : cases) {
    // The checks are EXPECTs, so the loop goes on after a failure and the trace is what tells the
    // rows apart.
    SCOPED_TRACE(c.what);
    const KeyResult r = keys.map(c.key, c.mod);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.stroke.code, c.stroke.code);
    EXPECT_EQ(r.stroke.scan, c.stroke.scan);
    EXPECT_EQ(r.port, c.port);
  }
}

TEST(SdlKeymap, TableOfKeys) {
  // Shift and Caps Lock cancel each other on a letter, so both together give 'a' again, and Ctrl+z
  // is 26 as the 26th letter. F12 breaks the run of the function keys: F1 to F10 are 59 to 68, but
  // F12 is 134, so its code cannot be had by counting on from F1.
  const Case cases[] = {
      // Letters: Shift and Caps Lock each flip the case; Ctrl gives 1..26.
      chr("a", SDLK_a, kNoMod, 'a'),
      chr("Shift+a", SDLK_a, KMOD_LSHIFT, 'A'),
      chr("right Shift+z", SDLK_z, KMOD_RSHIFT, 'Z'),
      chr("Caps a", SDLK_a, KMOD_CAPS, 'A'),
      chr("Caps Shift+a", SDLK_a, KMOD_CAPS | KMOD_LSHIFT, 'a'),
      chr("Ctrl+a", SDLK_a, KMOD_LCTRL, 1),
      chr("right Ctrl+z", SDLK_z, KMOD_RCTRL, 26),
      chr("y (play again)", SDLK_y, kNoMod, 121),
      chr("Shift+n", SDLK_n, KMOD_LSHIFT, 78),
      // Digits and punctuation: Shift only, Caps Lock leaves them alone.
      chr("0 (ends the game)", SDLK_0, kNoMod, 48),
      chr("Caps 1", SDLK_1, KMOD_CAPS, '1'),
      chr("Shift+1", SDLK_1, KMOD_LSHIFT, '!'),
      chr("Shift+2", SDLK_2, KMOD_LSHIFT, '@'),
      chr("Shift+6", SDLK_6, KMOD_LSHIFT, '^'),
      chr("Shift+0", SDLK_0, KMOD_LSHIFT, ')'),
      chr("Shift+`", SDLK_BACKQUOTE, KMOD_LSHIFT, '~'),
      chr("Shift+'", SDLK_QUOTE, KMOD_LSHIFT, '"'),
      chr("Shift+/", SDLK_SLASH, KMOD_LSHIFT, '?'),
      chr("\\", SDLK_BACKSLASH, kNoMod, '\\'),
      // Whitespace and control keys.
      chr("space", SDLK_SPACE, kNoMod, 32),
      chr("Shift+space", SDLK_SPACE, KMOD_LSHIFT, 32),
      chr("Enter", SDLK_RETURN, kNoMod, 13),
      chr("keypad Enter", SDLK_KP_ENTER, kNoMod, 13),
      chr("Esc", SDLK_ESCAPE, kNoMod, 27),
      chr("Backspace", SDLK_BACKSPACE, kNoMod, 8),
      chr("Tab", SDLK_TAB, kNoMod, 9),
      ext("Shift+Tab", SDLK_TAB, KMOD_LSHIFT, 15),
      // Extended keys, with or without Shift.
      ext("up", SDLK_UP, kNoMod, 72),
      ext("down", SDLK_DOWN, kNoMod, 80),
      ext("left", SDLK_LEFT, kNoMod, 75),
      ext("Shift+right", SDLK_RIGHT, KMOD_LSHIFT, 77),
      ext("Home", SDLK_HOME, kNoMod, 71),
      ext("PgUp", SDLK_PAGEUP, kNoMod, 73),
      ext("End", SDLK_END, kNoMod, 79),
      ext("PgDn", SDLK_PAGEDOWN, kNoMod, 81),
      ext("Ins", SDLK_INSERT, kNoMod, 82),
      ext("Del", SDLK_DELETE, kNoMod, 83),
      ext("F1", SDLK_F1, kNoMod, 59),
      ext("F10", SDLK_F10, kNoMod, 68),
      ext("F12", SDLK_F12, kNoMod, 134),
      // The keypad: arrows with Num Lock off, digits with it on, Shift inverts.
      ext("keypad 8", SDLK_KP_8, kNoMod, 72),
      ext("keypad 2", SDLK_KP_2, kNoMod, 80),
      ext("keypad 4", SDLK_KP_4, kNoMod, 75),
      ext("keypad 6", SDLK_KP_6, kNoMod, 77),
      ext("keypad 7", SDLK_KP_7, kNoMod, 71),
      ext("keypad 9", SDLK_KP_9, kNoMod, 73),
      ext("keypad 1", SDLK_KP_1, kNoMod, 79),
      ext("keypad 3", SDLK_KP_3, kNoMod, 81),
      ext("keypad 0", SDLK_KP_0, kNoMod, 82),
      ext("keypad .", SDLK_KP_PERIOD, kNoMod, 83),
      none("keypad 5", SDLK_KP_5, kNoMod),
      chr("Num keypad 8", SDLK_KP_8, KMOD_NUM, '8'),
      chr("Num keypad 5", SDLK_KP_5, KMOD_NUM, '5'),
      chr("Num keypad 0", SDLK_KP_0, KMOD_NUM, '0'),
      chr("Num keypad .", SDLK_KP_PERIOD, KMOD_NUM, '.'),
      ext("Num Shift+keypad 8", SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT, 72),
      chr("Shift+keypad 4", SDLK_KP_4, KMOD_LSHIFT, '4'),
      chr("keypad /", SDLK_KP_DIVIDE, kNoMod, '/'),
      chr("Num keypad *", SDLK_KP_MULTIPLY, KMOD_NUM, '*'),
      chr("keypad -", SDLK_KP_MINUS, kNoMod, '-'),
      chr("keypad +", SDLK_KP_PLUS, kNoMod, '+'),
      // Fullscreen instead of a keystroke.
      full("F11", SDLK_F11, kNoMod),
      full("Shift+F11", SDLK_F11, KMOD_LSHIFT),
      full("Alt+Enter", SDLK_RETURN, KMOD_LALT),
      full("right Alt+keypad Enter", SDLK_KP_ENTER, KMOD_RALT),
      // Nothing.
      none("Alt+a", SDLK_a, KMOD_LALT),
      none("Alt+up", SDLK_UP, KMOD_LALT),
      none("Ctrl+1", SDLK_1, KMOD_LCTRL),
      none("Ctrl+up", SDLK_UP, KMOD_LCTRL),
      none("Shift alone", SDLK_LSHIFT, KMOD_LSHIFT),
      none("Caps Lock key", SDLK_CAPSLOCK, kNoMod),
      // A screenshot, with any modifiers, instead of a keystroke.
      port("Print Screen", SDLK_PRINTSCREEN, kNoMod, Action::kScreenshot),
      port("Alt+Print Screen", SDLK_PRINTSCREEN, KMOD_LALT, Action::kScreenshot),
      port("Ctrl+Print Screen", SDLK_PRINTSCREEN, KMOD_LCTRL, Action::kScreenshot),
      // The clip key, never a keystroke of the game; F8 types its own.
      port("Alt+c", SDLK_c, KMOD_LALT, Action::kClip),
      ext("F8", SDLK_F8, kNoMod, kScanF8),
  };
  // A KeyBindings built without set() holds the default bindings, which is why F11, Print Screen
  // and Alt+c give port actions here.
  expect_cases(KeyBindings{}, cases);
}

// Remapped keys type the game key's keystroke (the repeat is the ticker's, as
// for any key); a key that leaves a binding types what the keyboard gives,
// and a port key never takes a keystroke the game could read.
TEST(SdlKeymap, RemappedKeysTypeTheGameKeysKeystroke) {
  // Each assignment below replaces the whole key list of one action. Actions not named keep their
  // default keys, and those still count when set() looks for clashes.
  Bindings b = Bindings::defaults();
  const auto at = [](Action a) { return static_cast<std::size_t>(a); };
  // Left loses its arrow key here, yet the arrow steers on because that is its own keystroke. The
  // bound A ignores Caps Lock but not Shift, so Shift+a types 'A'. Keypad 4 steers even with Num
  // Lock on, where it would otherwise type '4'.
  b.keys[at(Action::kLeft)] = {"A", "Keypad 4"};
  // Ctrl+F and the plain F given to fullscreen below do not clash, because the modifiers are part
  // of what is compared.
  b.keys[at(Action::kFire)] = {"Ctrl+F", "Space"};
  // Q must give '0', the keystroke the game reads for this action, and not 'q'.
  b.keys[at(Action::kEndGame)] = {"Q"};
  b.keys[at(Action::kFullscreen)] = {"F"};
  b.keys[at(Action::kScreenshot)] = {"Alt+S"};
  b.keys[at(Action::kQuickSave)] = {};  // its default, Alt+S, goes to the screenshot
  KeyBindings keys;
  std::string error;
  // The rows below make sense only with the new bindings in force, so a refusal ends the test here
  // with its reason.
  ASSERT_TRUE(keys.set(b, &error)) << error;
  const Case cases[] = {
      ext("a steers left", SDLK_a, kNoMod, kScanLeft),
      ext("Caps a still steers left", SDLK_a, KMOD_CAPS, kScanLeft),
      chr("Shift+a types A", SDLK_a, KMOD_LSHIFT, 'A'),
      ext("Num keypad 4 steers left", SDLK_KP_4, KMOD_NUM, kScanLeft),
      ext("the left arrow still types its own keystroke", SDLK_LEFT, kNoMod, kScanLeft),
      chr("Ctrl+f fires", SDLK_f, KMOD_LCTRL, ' '),
      chr("q ends the game", SDLK_q, kNoMod, '0'),
      chr("0 types 0 by itself", SDLK_0, kNoMod, '0'),
      full("f toggles fullscreen", SDLK_f, kNoMod),
      full("Alt+f, which types nothing, too", SDLK_f, KMOD_LALT),
      port("Alt+s saves a screenshot", SDLK_s, KMOD_LALT, Action::kScreenshot),
      chr("s types s", SDLK_s, kNoMod, 's'),
      none("F11 is free", SDLK_F11, kNoMod),
      none("PrintScreen is free", SDLK_PRINTSCREEN, kNoMod),
  };
  expect_cases(keys, cases);
}

// Each case spoils the default bindings in one action and expects set() to return false with
// exactly this message. A change to the wording of an error has to be made here too.
TEST(SdlKeymap, AKeyGivenTwiceOrUnknownIsRefusedAndTheOldBindingsStay) {
  const auto at = [](Action a) { return static_cast<std::size_t>(a); };
  // A clash is worded by its spelling. 'Left' against 'Left' is one key given to both actions,
  // while 'n' against 'N' names both spellings and says they are the same key. The action changed
  // by the case may be named second, as fire is after left.
  const struct {
    const char* what;
    Action action;
    std::vector<std::string> keys;
    std::string error;
  } cases[] = {
      {"a key of another game key", Action::kFire, {"Left"}, "key 'Left' is given to both left and fire"},
      {"one key in two spellings",
       Action::kYes,
       {"n"},
       "key 'n' for yes and key 'N' for no are the same key"},
      {"a port key's key",
       Action::kUp,
       {"f11"},
       "key 'f11' for up and key 'F11' for fullscreen are the same key"},
      {"twice in one row", Action::kNo, {"N", "N"}, "key 'N' is given twice to no"},
      {"an unknown key", Action::kFire, {"Spacebar"}, "unknown key 'Spacebar' for fire"},
      {"Shift", Action::kFire, {"Shift+X"}, "fire: Shift cannot be part of a binding, got 'Shift+X'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh defaults for every case keep the bad keys of one row from causing the error of the
    // next.
    Bindings b = Bindings::defaults();
    b.keys[at(c.action)] = c.keys;
    KeyBindings keys;
    std::string error;
    EXPECT_FALSE(keys.set(b, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(keys.map(SDLK_SPACE, kNoMod).stroke.code, ' ');
  }
}

// The port's keys that control time type nothing on their own, so the game
// can never read them, in any phase; the controls of a replay take their
// keys only while a recording plays.
TEST(SdlKeymap, PortKeysTypeNothingAndReplayControlsOnlyInAReplay) {
  for (const BindingRow& row : binding_rows()) {
    // Game keys are meant to type. Replay controls share keys with the game, such as Space, which
    // fires in live play and pauses a replay, so they would fail the check below.
    if (is_game_key(row.action) || is_replay_control(row.action)) continue;
    for (const std::string_view text : row.keys) {
      Chord c;
      std::string why;
      ASSERT_TRUE(parse_chord(text, c, why)) << why;
      // Only Ctrl and Alt are carried over, since Shift is refused in a binding. For Alt+S the
      // mask is KMOD_LALT alone.
      const auto mod = static_cast<std::uint16_t>((c.ctrl ? KMOD_LCTRL : 0) | (c.alt ? KMOD_LALT : 0));
      // map_key takes no bindings, so this asks what the key would give if no action had claimed
      // it. Alt+s gives nothing and passes; a plain letter would give a stroke and fail.
      EXPECT_NE(map_key(SDL_GetKeyFromName(c.key.c_str()), mod).action, KeyAction::kStroke)
          << row.name << ": " << text << " types a key of the game";
    }
  }
  KeyBindings keys;
  // Not replaying is the starting state, so Space, the right arrow and the full stop still reach
  // the game here.
  const Case live[] = {
      port("Pause", SDLK_PAUSE, kNoMod, Action::kPortPause),
      port("Alt+p", SDLK_p, KMOD_LALT, Action::kPortPause),
      port("Alt+r", SDLK_r, KMOD_LALT, Action::kRewind),
      port("Alt+s", SDLK_s, KMOD_LALT, Action::kQuickSave),
      port("Alt+l", SDLK_l, KMOD_LALT, Action::kQuickLoad),
      port("Alt+t", SDLK_t, KMOD_LALT, Action::kTakeOver),
      chr("space fires", SDLK_SPACE, kNoMod, ' '),
      ext("right steers", SDLK_RIGHT, kNoMod, kScanRight),
      chr(". types .", SDLK_PERIOD, kNoMod, '.'),
  };
  expect_cases(keys, live);
  // The same object now answers differently without another set(): Space changes from the
  // character ' ' to kReplayPause with an empty stroke. Keys that no replay control claims, such
  // as a, go on typing.
  keys.set_replaying(true);
  const Case replay[] = {
      port("space pauses", SDLK_SPACE, kNoMod, Action::kReplayPause),
      port(". steps", SDLK_PERIOD, kNoMod, Action::kReplayStep),
      port("up: faster", SDLK_UP, kNoMod, Action::kReplayFaster),
      port("down: slower", SDLK_DOWN, kNoMod, Action::kReplaySlower),
      port("left: back", SDLK_LEFT, kNoMod, Action::kReplayBack),
      port("right: on", SDLK_RIGHT, kNoMod, Action::kReplayForward),
      port("home: the start", SDLK_HOME, kNoMod, Action::kReplayStart),
      port("Pause still pauses", SDLK_PAUSE, kNoMod, Action::kPortPause),
      port("Alt+t takes over", SDLK_t, KMOD_LALT, Action::kTakeOver),
      full("F11 still fullscreen", SDLK_F11, kNoMod),
      chr("other keys type as ever", SDLK_a, kNoMod, 'a'),
  };
  expect_cases(keys, replay);
}

// Every printable ASCII character can be typed on the main block, with or
// without Shift, and Caps Lock changes only letters.
TEST(SdlKeymap, EveryPrintableCharacterHasAKey) {
  std::set<int> typed;
  // SDL gives printing keys on the main block their unshifted ASCII value as keycode. Arrows,
  // function keys and the keypad lie far above 127, so a character found only on the keypad would
  // count as missing.
  for (SDL_Keycode key = 0; key < 128; ++key) {
    for (std::uint16_t mod : {std::uint16_t{KMOD_NONE}, std::uint16_t{KMOD_LSHIFT}}) {
      const KeyResult r = map_key(key, mod);
      // A code of 0 is no character, so keys that give only a scan code are passed over, as are
      // those that give nothing.
      if (r.action != KeyAction::kStroke || r.stroke.code == 0) continue;
      typed.insert(r.stroke.code);
      // Caps Lock is added to the modifiers already in use, so both levels of a key are compared:
      // 1 stays '1' and Shift+1 stays '!'.
      const KeyResult caps = map_key(key, static_cast<std::uint16_t>(mod | KMOD_CAPS));
      const bool letter = key >= SDLK_a && key <= SDLK_z;
      if (!letter) {
        EXPECT_EQ(caps.stroke.code, r.stroke.code) << "key " << key;
      }
    }
  }
  // Gathering the gaps in a string lets one failure show all the missing characters at once.
  std::string missing;
  // From space to '~', the last printable one. Enter, Esc and other control codes may be in the
  // set as well, but they are not looked up.
  for (int c = 32; c <= 126; ++c) {
    if (typed.count(c) == 0) missing += static_cast<char>(c);
  }
  EXPECT_EQ(missing, "");
}

}  // namespace
}  // namespace kalvex::plat::sdl
#endif
