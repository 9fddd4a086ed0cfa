// The one table of what the player's keys and buttons do, read by every
// backend: the game keys (each stands for one keystroke of the PC keyboard,
// so a remapped key types exactly what the game would read from the original
// key) and the port's own keys (fullscreen, screenshot, ...), which never
// reach the game. Each row has its default keyboard keys and controller
// buttons; a settings file may replace them.
//
// Keys are named as SDL names them ("Left", "A", "Keypad 4", "Return",
// "PrintScreen"), optionally after "Ctrl+" and/or "Alt+" ("Alt+Return").
// A key without a prefix counts when neither Ctrl nor Alt is held; Shift
// does not matter to the port's keys, and a game key pressed with Shift
// types what the keyboard itself gives (Shift+0 stays ')'), so the defaults
// below type exactly what an unmapped keyboard types. Keys in no row type
// what the keyboard gives.
// Controller buttons are named as SDL's game-controller layer names them
// ("a" is the south button, "dpleft", "start", ...). A button given to an
// arrow steers as the D-pad does (the one pressed last wins over the stick);
// the left stick always steers.
//
// Adding a port key (one row): add its enumerator before kCount in Action
// and its row, in the same place, to kRows in bindings.cpp (a test checks
// that the two are in the same order). The row names it for the settings
// file, says what it does, and gives its default keys and buttons; a
// backend then handles the action where it handles kFullscreen. Pick
// defaults that no game key and no other row uses: check_bindings() refuses
// a key given twice, and the tests run it on the defaults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/seam/keyboard.h"

namespace kalvex::plat {

enum class Action : std::uint8_t {
  // Game keys.
  kLeft,
  kRight,
  kUp,
  kDown,
  kFire,
  kPause,
  kEndGame,
  kYes,
  kNo,
  kAnyKey,
  // The port's own keys.
  kFullscreen,
  kScreenshot,
  kClip,
  kPortPause,
  kRewind,
  kQuickSave,
  kQuickLoad,
  kTakeOver,
  // The controls of a replay: only while a recording plays, when the game
  // reads no key, so they may be keys of the game.
  kReplayPause,
  kReplayStep,
  kReplayFaster,
  kReplaySlower,
  kReplayBack,
  kReplayForward,
  kReplayStart,
  kCount
};
inline constexpr std::size_t kActionCount = static_cast<std::size_t>(Action::kCount);

// One row of the table.
struct BindingRow {
  Action action;
  std::string_view name;                  // its key in the settings file: "left", "fullscreen"
  std::string_view what;                  // what it does, for comments and messages
  std::optional<Keystroke> stroke;        // what a game key types; none for a port key
  std::vector<std::string_view> keys;     // default keyboard keys
  std::vector<std::string_view> buttons;  // default controller buttons
};

// The rows, in the order of Action.
std::span<const BindingRow> binding_rows();
const BindingRow& binding_row(Action a);
// The action a settings name stands for ("fire"), or none.
std::optional<Action> action_named(std::string_view name);
// The keystroke a game key stands for; none for a port key.
std::optional<Keystroke> game_keystroke(Action a);
inline bool is_game_key(Action a) { return game_keystroke(a).has_value(); }
// Whether a is one of the controls of a replay.
inline bool is_replay_control(Action a) { return a >= Action::kReplayPause && a < Action::kCount; }

// The controller buttons there are names for, as SDL names them.
std::span<const std::string_view> button_names();

// A key with its modifiers, as "Ctrl+Alt+Keypad 4" is parsed.
struct Chord {
  bool ctrl = false;
  bool alt = false;
  std::string key;  // the key's name, as written
};
// Parses a key name with optional "Ctrl+" and "Alt+" prefixes (any case, in
// either order). Returns false with what is wrong ("expected a key name,
// got ''", "'Shift+' is not a modifier that can be bound").
bool parse_chord(std::string_view text, Chord& out, std::string& why);
// The chord as written in a settings file: "Ctrl+Alt+Keypad 4".
std::string chord_text(const Chord& c);

// The keys and buttons in force: the defaults with whatever a settings file
// replaced. keys[a] and buttons[a] belong to Action a.
struct Bindings {
  std::array<std::vector<std::string>, kActionCount> keys;
  std::array<std::vector<std::string>, kActionCount> buttons;

  static Bindings defaults();
};

// How a backend tells that two names are one key ("a" and "A"): the name
// both come to, or empty when there is no such key.
using KeyCanon = std::string (*)(std::string_view name);
// Case-folded, with spaces kept: the canon where no backend has a better one.
std::string fold_key_name(std::string_view name);

// Where check_bindings found a problem: the rows of the two uses of a key
// given twice (`first` before `second` in the table), or twice the row of
// an unknown key; `button` when it is a controller button.
struct BindingIssue {
  Action first = Action::kCount;
  Action second = Action::kCount;
  bool button = false;
};

// Checks that every key and button is known and given to one thing only;
// a control of a replay may share a key with a game key, never with
// another control or a port key.
// Returns false with one line that names it and both of its uses ("key 'A'
// is given to both fire and left"), or what is unknown ("unknown controller
// button 'q' for fire"), and, with `issue`, where it is.
bool check_bindings(const Bindings& b, std::string& error, KeyCanon canon = fold_key_name,
                    BindingIssue* issue = nullptr);

}  // namespace kalvex::plat
