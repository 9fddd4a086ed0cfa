/*
 * Keeps the table of bindable actions with their default keys and buttons, and checks a set of
 * bindings. A key given as text goes through parse_chord, which splits off Ctrl and Alt;
 * check_bindings then has the caller's canon reduce the rest to one spelling, so that two ways of
 * writing a key compare equal, and no_clash looks for doubles. The lookups and the defaults read
 * the same table, which does not change once built. A check stops at the first problem and reports
 * it as text and as a BindingIssue.
 */
#include "platform/seam/bindings.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/os/text_util.h"

namespace kalvex::plat {
namespace {

constexpr Keystroke ch(char c) { return Keystroke::character(static_cast<std::uint8_t>(c)); }
constexpr Keystroke ext(std::uint8_t scan) { return Keystroke::extended(scan); }

// The table. A game key's keystroke is the one the game reads for it; Esc
// stands for "any key": it leaves the instruction and closing screens and is
// ignored in play. The defaults are the keys of a PC keyboard that type these
// keystrokes, and the controller's layout: the south button fires, Start
// pauses, Back ends the game, north and east answer the closing question,
// and every other button is "any key".
const std::vector<BindingRow>& rows() {
  // Built on the first call, so it is ready even for a constructor that runs before main.
  // binding_row uses the action's value as the index, so the rows must stand in the order of the
  // enum: one out of place would give its neighbour's name and keystroke. An action that types
  // nothing into the game has nullopt for its keystroke.
  static const std::vector<BindingRow> kRows = {
      {Action::kLeft, "left", "steer left", ext(kScanLeft), {"Left"}, {"dpleft"}},
      {Action::kRight, "right", "steer right", ext(kScanRight), {"Right"}, {"dpright"}},
      {Action::kUp, "up", "steer up", ext(kScanUp), {"Up"}, {"dpup"}},
      {Action::kDown, "down", "steer down", ext(kScanDown), {"Down"}, {"dpdown"}},
      {Action::kFire, "fire", "fire (space)", ch(' '), {"Space"}, {"a"}},
      {Action::kPause, "pause", "pause the game (Enter)", ch(13), {"Return", "Keypad Enter"}, {"start"}},
      {Action::kEndGame, "end_game", "end the game (0)", ch('0'), {"0"}, {"back"}},
      {Action::kYes, "yes", "play again (y)", ch('y'), {"Y"}, {"y"}},
      {Action::kNo, "no", "do not play again (n)", ch('n'), {"N"}, {"b"}},
      {Action::kAnyKey,
       "any_key",
       "any key (Esc): leaves the instruction and closing screens, ignored in play",
       ch(27),
       {"Escape"},
       {"x", "leftshoulder", "rightshoulder", "leftstick", "rightstick", "guide", "misc1", "paddle1",
        "paddle2", "paddle3", "paddle4", "touchpad"}},
      {Action::kFullscreen,
       "fullscreen",
       "toggle fullscreen",
       std::nullopt,
       {"F11", "Alt+Return", "Alt+Keypad Enter"},
       {}},
      {Action::kScreenshot, "screenshot", "save a screenshot", std::nullopt, {"PrintScreen"}, {}},
      {Action::kClip, "clip", "save a video of the last 30 seconds", std::nullopt, {"Alt+C"}, {}},
      {Action::kPortPause,
       "port_pause",
       "stop the clock: the game stands still until this key again",
       std::nullopt,
       {"Pause", "Alt+P"},
       {}},
      {Action::kRewind, "rewind", "run the game backwards while held", std::nullopt, {"Alt+R"}, {}},
      {Action::kQuickSave, "quick_save", "save the game's state", std::nullopt, {"Alt+S"}, {}},
      {Action::kQuickLoad, "quick_load", "go back to the saved state", std::nullopt, {"Alt+L"}, {}},
      {Action::kTakeOver, "take_over", "play on from this moment of a replay", std::nullopt, {"Alt+T"}, {}},
      {Action::kReplayPause, "replay_pause", "replay: pause and go on", std::nullopt, {"Space"}, {}},
      {Action::kReplayStep, "replay_step", "replay: one frame on while paused", std::nullopt, {"."}, {}},
      {Action::kReplayFaster, "replay_faster", "replay: twice as fast, up to 16x", std::nullopt, {"Up"}, {}},
      {Action::kReplaySlower,
       "replay_slower",
       "replay: half as fast, down to 1/4x",
       std::nullopt,
       {"Down"},
       {}},
      {Action::kReplayBack, "replay_back", "replay: 10 seconds back", std::nullopt, {"Left"}, {}},
      {Action::kReplayForward, "replay_forward", "replay: 10 seconds on", std::nullopt, {"Right"}, {}},
      {Action::kReplayStart, "replay_start", "replay: back to the start", std::nullopt, {"Home"}, {}},
  };
  return kRows;
}

// In lower case, because check_bindings folds a given name before it searches here. A button used
// in the table above must be listed too, or the defaults would fail the check.
constexpr std::array<std::string_view, 21> kButtonNames = {
    "a",
    "b",
    "x",
    "y",
    "back",
    "guide",
    "start",
    "leftstick",
    "rightstick",
    "leftshoulder",
    "rightshoulder",
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
    "misc1",
    "paddle1",
    "paddle2",
    "paddle3",
    "paddle4",
    "touchpad",
};

// Folds only `text`, so `prefix` must come in lower case. The cast matters: tolower is undefined
// for a negative char.
bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Where one key or button is given: "fire".
struct Use {
  // What doubles are judged by: a key's modifiers and canonical name, or a button's folded name.
  std::string canon;
  Action action;
  // The spelling as given, kept for the error text.
  std::string written;
};

// Finds a name given twice among `uses`; sets the error naming both uses.
bool no_clash(std::vector<Use>& uses, std::string_view kind, std::string& error, BindingIssue& issue) {
  // Sorting puts equal names side by side, so comparing neighbours is enough to find a double.
  // Being stable, it keeps equal names in the order they were added, which is by action, so the
  // message names the earlier action first.
  std::stable_sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.canon < b.canon; });
  for (std::size_t i = 1; i < uses.size(); ++i) {
    const Use& a = uses[i - 1];
    const Use& b = uses[i];
    if (a.canon != b.canon) continue;
    const std::string_view na = binding_row(a.action).name;
    const std::string_view nb = binding_row(b.action).name;
    const std::string k(kind);
    issue.first = std::min(a.action, b.action);
    issue.second = std::max(a.action, b.action);
    // Two spellings of one key are both quoted, since the clash would not be plain from one: with
    // a canon that ignores case, "Alt+c" and "alt+C" end up here.
    if (a.written != b.written) {
      error = k + " " + in_quotes(a.written) + " for " + std::string(na) + " and " + k + " " +
              in_quotes(b.written) + " for " + std::string(nb) + " are the same " + k;
    } else if (a.action == b.action) {
      error = k + " " + in_quotes(a.written) + " is given twice to " + std::string(na);
    } else {
      error =
          k + " " + in_quotes(a.written) + " is given to both " + std::string(na) + " and " + std::string(nb);
    }
    return false;
  }
  return true;
}

}  // namespace

std::span<const BindingRow> binding_rows() { return rows(); }

// Does not check the index: `a` must be below Action::kCount.
const BindingRow& binding_row(Action a) { return rows()[static_cast<std::size_t>(a)]; }

// Compares exactly, case included, unlike the button names.
std::optional<Action> action_named(std::string_view name) {
  for (const BindingRow& r : rows()) {
    if (r.name == name) return r.action;
  }
  return std::nullopt;
}

std::optional<Keystroke> game_keystroke(Action a) {
  // kCount, which KeyResult uses for no action, has to be turned away before binding_row.
  if (a >= Action::kCount) return std::nullopt;
  return binding_row(a).stroke;
}

std::span<const std::string_view> button_names() { return kButtonNames; }

// Strips one prefix per pass, so the modifiers may come in either order. "Ctrl+Alt+x" loses 5
// characters and sets ctrl, then loses 4 and sets alt, leaving "x" as the key. Whether such a key
// exists is not decided here. `out` is written only on success.
bool parse_chord(std::string_view text, Chord& out, std::string& why) {
  Chord c;
  std::string_view rest = text;
  for (;;) {
    const bool ctrl = starts_with_folded(rest, "ctrl+");
    const bool alt = starts_with_folded(rest, "alt+");
    // Tested on each pass, so "Ctrl+Shift+A" is refused as well. "Shift" without a plus goes
    // through as a key name.
    if (starts_with_folded(rest, "shift+")) {
      why = "Shift cannot be part of a binding, got " + in_quotes(text);
      return false;
    }
    if (!ctrl && !alt) break;
    // "Alt+" alone names no key; "Ctrl++" is Ctrl and the plus key.
    rest.remove_prefix(ctrl ? 5 : 4);
    if (rest.empty()) break;
    (ctrl ? c.ctrl : c.alt) = true;
  }
  if (rest.empty()) {
    why = "expected a key name, got " + in_quotes(text);
    return false;
  }
  c.key = std::string(rest);
  out = std::move(c);
  return true;
}

std::string chord_text(const Chord& c) {
  std::string s;
  if (c.ctrl) s += "Ctrl+";
  if (c.alt) s += "Alt+";
  return s + c.key;
}

Bindings Bindings::defaults() {
  Bindings b;
  for (const BindingRow& r : rows()) {
    // An action without default buttons gets an empty list, which the check accepts.
    const auto i = static_cast<std::size_t>(r.action);
    b.keys[i].assign(r.keys.begin(), r.keys.end());
    b.buttons[i].assign(r.buttons.begin(), r.buttons.end());
  }
  return b;
}

std::string fold_key_name(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Resolves all names first, in action order, and only then looks for doubles, so an unknown name
// is reported ahead of a clash.
bool check_bindings(const Bindings& b, std::string& error, KeyCanon canon, BindingIssue* where) {
  BindingIssue unused;
  BindingIssue& issue = where != nullptr ? *where : unused;
  // Game keys and port keys, and the controls of a replay and port keys:
  // in each list a key is given once.
  std::vector<Use> keys, replay_keys, buttons;
  for (std::size_t i = 0; i < kActionCount; ++i) {
    const auto a = static_cast<Action>(i);
    for (const std::string& k : b.keys[i]) {
      Chord c;
      std::string why;
      if (!parse_chord(k, c, why)) {
        issue = {a, a, false};
        error = std::string(binding_row(a).name) + ": " + why;
        return false;
      }
      const std::string key = canon(c.key);
      if (key.empty()) {
        issue = {a, a, false};
        error = "unknown key " + in_quotes(k) + " for " + std::string(binding_row(a).name);
        return false;
      }
      // The modifiers are written in a fixed order, so "Alt+Ctrl+X" and "Ctrl+Alt+X" count as one
      // key, while "Return" and "Alt+Return" stay apart.
      Use use{std::string(c.ctrl ? "ctrl+" : "") + (c.alt ? "alt+" : "") + key, a, k};
      // An action that is neither a game key nor a replay control enters both lists, so its key
      // must differ from those of both groups. Keeping the two groups apart lets Space serve fire
      // and replay_pause.
      if (!is_replay_control(a)) keys.push_back(use);
      if (!is_game_key(a)) replay_keys.push_back(use);
    }
    for (const std::string& btn : b.buttons[i]) {
      const std::string folded = fold_key_name(btn);
      if (std::find(kButtonNames.begin(), kButtonNames.end(), folded) == kButtonNames.end()) {
        issue = {a, a, true};
        error = "unknown controller button " + in_quotes(btn) + " for " + std::string(binding_row(a).name);
        return false;
      }
      // Buttons have a single list for all actions, so unlike a key, no button can serve twice.
      buttons.push_back({folded, a, btn});
    }
  }
  if (!no_clash(keys, "key", error, issue) || !no_clash(replay_keys, "key", error, issue)) return false;
  issue.button = true;
  return no_clash(buttons, "controller button", error, issue);
}

}  // namespace kalvex::plat
