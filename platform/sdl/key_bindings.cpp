// The key bindings resolved to SDL key codes.
#include <SDL.h>

#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {

// Looks the name up in SDL and takes back SDL's own name for the key, folded, so spellings that
// reach the same key compare equal. An unknown name gives an empty string.
std::string key_canon(std::string_view name) {
  const std::string s(name);
  const SDL_Keycode k = SDL_GetKeyFromName(s.c_str());
  if (k == SDLK_UNKNOWN) return {};
  return fold_key_name(SDL_GetKeyName(k));
}

bool KeyBindings::set(const Bindings& b, std::string* error) {
  std::string why;
  if (!check_bindings(b, why, key_canon)) {
    if (error != nullptr) *error = why;
    return false;
  }
  // Filled aside and moved in at the end; a set that fails the check above returns with the old
  // entries untouched.
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < kActionCount; ++i) {
    for (const std::string& text : b.keys[i]) {
      Chord c;
      parse_chord(text, c, why);  // checked above
      entries.push_back({SDL_GetKeyFromName(c.key.c_str()), c.ctrl, c.alt, static_cast<Action>(i)});
    }
  }
  entries_ = std::move(entries);
  return true;
}

KeyResult KeyBindings::map(SDL_Keycode key, std::uint16_t mod) const {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;
  const KeyResult typed = map_key(key, mod);
  const Entry* loose = nullptr;  // an unprefixed port key pressed with Ctrl or Alt
  if (replaying_) {
    for (const Entry& e : entries_) {
      if (e.key == key && is_replay_control(e.action) && e.ctrl == ctrl && e.alt == alt) {
        return {KeyAction::kPort, {}, e.action};
      }
    }
  }
  for (const Entry& e : entries_) {
    if (e.key != key || is_replay_control(e.action)) continue;
    const bool port = !is_game_key(e.action);
    if (e.ctrl == ctrl && e.alt == alt) {
      if (port) return {KeyAction::kPort, {}, e.action};
      // With Shift held a game-key binding does not apply: the search goes on, and without another
      // match the key gives what it types by itself.
      if (!shift) return {KeyAction::kStroke, *game_keystroke(e.action), Action::kCount};
    } else if (port && !e.ctrl && !e.alt) {
      loose = &e;
    }
  }
  // Typing wins over the loose match: with a port action on plain P, Ctrl+P still types character
  // 16, while Alt+P, which types nothing, runs the action.
  if (loose != nullptr && typed.action == KeyAction::kNone) return {KeyAction::kPort, {}, loose->action};
  return typed;
}

}  // namespace kalvex::plat::sdl

namespace kalvex::plat {
std::string window_key_canon(std::string_view name) { return sdl::key_canon(name); }
}  // namespace kalvex::plat
