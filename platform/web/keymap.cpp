/*
 * Turns a browser key value and its modifiers into a keystroke or a port action, and the binding
 * table's key names into browser key values. Both directions share kNamed, and the port's own keys
 * are derived from the binding rows by way of browser_key. map_key tries those port keys first,
 * then single characters, then named keys, so the order of its tests decides what a key means.
 * page_keys_json gives the page's script the same tables that map_key works from.
 */
#include "platform/web/keymap.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

namespace kalvex::plat::web {
namespace {

// A named key: as the binding table (SDL) names it, as the browser names it,
// and what it types, if anything.
struct Named {
  std::string_view name;
  std::string_view key;
  // An entry without a stroke still serves browser_key, while map_key passes over it: Space is
  // typed by the single-character path instead.
  std::optional<Keystroke> stroke;
};

constexpr Keystroke ext(std::uint8_t scan) { return Keystroke::extended(scan); }
constexpr Keystroke ch(std::uint8_t c) { return Keystroke::character(c); }

// Keypad Enter and Return are one key to the browser; Space is typed as " ".
const std::array<Named, 27> kNamed = {{
    {"Up", "ArrowUp", ext(kScanUp)},
    {"Down", "ArrowDown", ext(kScanDown)},
    {"Left", "ArrowLeft", ext(kScanLeft)},
    {"Right", "ArrowRight", ext(kScanRight)},
    {"Home", "Home", ext(kScanHome)},
    {"End", "End", ext(kScanEnd)},
    {"PageUp", "PageUp", ext(kScanPgUp)},
    {"PageDown", "PageDown", ext(kScanPgDn)},
    {"Insert", "Insert", ext(kScanInsert)},
    {"Delete", "Delete", ext(kScanDelete)},
    {"F1", "F1", ext(kScanF1)},
    {"F2", "F2", ext(kScanF2)},
    {"F3", "F3", ext(kScanF3)},
    {"F4", "F4", ext(kScanF4)},
    {"F5", "F5", ext(kScanF5)},
    {"F6", "F6", ext(kScanF6)},
    {"F7", "F7", ext(kScanF7)},
    {"F8", "F8", ext(kScanF8)},
    {"F9", "F9", ext(kScanF9)},
    {"F10", "F10", ext(kScanF10)},
    {"Return", "Enter", ch(13)},
    {"Keypad Enter", "Enter", ch(13)},
    {"Escape", "Escape", ch(27)},
    {"Backspace", "Backspace", ch(8)},
    {"Tab", "Tab", ch(9)},
    {"Space", " ", std::nullopt},
    {"PrintScreen", "PrintScreen", std::nullopt},
}};

// A key of one of the port's actions the page has, as the browser reports it.
struct PortKey {
  std::string key;
  bool ctrl;
  bool alt;
  KeyAction action;
};

// The default keys of the table's fullscreen and screenshot rows that the
// browser reports (F11 is the browser's own).
const std::vector<PortKey>& port_keys() {
  // Built on the first call and kept, so later key events just walk the list.
  static const std::vector<PortKey> kKeys = [] {
    std::vector<PortKey> out;
    for (const auto& [row, action] : {std::pair{Action::kFullscreen, KeyAction::kToggleFullscreen},
                                      std::pair{Action::kScreenshot, KeyAction::kScreenshot}}) {
      for (std::string_view text : binding_row(row).keys) {
        Chord c;
        std::string why;
        // A default that does not parse is left out and its message dropped; the row's other keys
        // still count.
        if (!parse_chord(text, c, why)) continue;
        PortKey p{browser_key(c.key), c.ctrl, c.alt, action};
        // Alt+Return and Alt+Keypad Enter are one key to the browser.
        const bool known = std::any_of(out.begin(), out.end(), [&](const PortKey& q) {
          return q.key == p.key && q.ctrl == p.ctrl && q.alt == p.alt;
        });
        if (!p.key.empty() && !known) out.push_back(std::move(p));
      }
    }
    return out;
  }();
  return kKeys;
}

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      // Six characters and the closing zero take 7 of the 8 bytes; a newline (10) ends in 000a.
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

KeyResult map_key(std::string_view key, Modifiers mods) {
  if (mods.meta) return {};
  // Shift does not matter to the port's keys.
  for (const PortKey& p : port_keys()) {
    if (p.key == key && p.ctrl == mods.ctrl && p.alt == mods.alt) return {p.action, {}};
  }
  // This comes after the port's keys because they may themselves need Alt, as Alt+Enter does;
  // tested earlier, it would swallow them.
  if (mods.alt) return {};
  // The size counts bytes, so an accented letter in UTF-8 has two or more, falls through to the
  // named keys and gives nothing.
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key[0]);
    if (c < 32 || c > 126) return {};
    if (mods.ctrl) {
      // Ctrl+C gives 'c' - 'a' + 1 = 3; capitals are taken too, since Shift or Caps Lock may be
      // on.
      if (c >= 'a' && c <= 'z') return {KeyAction::kStroke, ch(static_cast<std::uint8_t>(c - 'a' + 1))};
      if (c >= 'A' && c <= 'Z') return {KeyAction::kStroke, ch(static_cast<std::uint8_t>(c - 'A' + 1))};
      return {};
    }
    return {KeyAction::kStroke, ch(c)};
  }
  if (mods.ctrl) return {};
  // This has to precede the table, whose Tab entry would give the plain character 9 whatever Shift
  // says.
  if (key == "Tab" && mods.shift) return {KeyAction::kStroke, ext(15)};
  for (const Named& n : kNamed) {
    if (n.key == key && n.stroke) return {KeyAction::kStroke, *n.stroke};
  }
  return {};
}

std::string browser_key(std::string_view name) {
  const std::string folded = fold_key_name(name);
  for (const Named& n : kNamed) {
    if (fold_key_name(n.name) == folded) return std::string(n.key);
  }
  // A key of one character is that character, as typed without Shift.
  if (folded.size() == 1 && folded[0] > 32 && folded[0] < 127) return folded;
  // Empty tells the callers there is no such key: port_keys and page_bindings both skip it.
  return {};
}

std::vector<PageBinding> page_bindings() {
  std::vector<PageBinding> out;
  for (const BindingRow& r : binding_rows()) {
    if (!r.stroke) continue;
    for (std::string_view k : r.keys) {
      std::string key = browser_key(k);
      if (key.empty()) continue;
      out.push_back({r.action, r.name, r.what, std::move(key)});
      // One key a row is enough; a row with no key that browser_key knows is left out entirely.
      break;
    }
  }
  return out;
}

std::string page_keys_json() {
  std::string out = "{\"bindings\":[";
  const char* sep = "";
  for (const PageBinding& b : page_bindings()) {
    out += sep;
    out += "{\"name\":";
    append_json_string(out, b.name);
    out += ",\"label\":";
    append_json_string(out, b.label);
    out += ",\"key\":";
    append_json_string(out, b.key);
    out += '}';
    sep = ",";
  }
  out += "],\"named\":[";
  sep = "";
  std::vector<std::string_view> named;
  for (const Named& n : kNamed) {
    // Enter stands twice in kNamed and is listed once; Space and PrintScreen have no stroke and
    // are left out.
    if (!n.stroke || std::find(named.begin(), named.end(), n.key) != named.end()) continue;
    named.push_back(n.key);
    out += sep;
    append_json_string(out, n.key);
    sep = ",";
  }
  out += "],\"port\":[";
  sep = "";
  for (const PortKey& p : port_keys()) {
    out += sep;
    out += "{\"key\":";
    append_json_string(out, p.key);
    out += p.ctrl ? ",\"ctrl\":true" : ",\"ctrl\":false";
    out += p.alt ? ",\"alt\":true}" : ",\"alt\":false}";
    sep = ",";
  }
  return out + "]}";
}

}  // namespace kalvex::plat::web
