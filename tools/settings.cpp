/*
 * Converts the player's settings between TOML text and a Settings value, and does the same for the
 * smaller text that records the window's last place. Top-level keys go through the kRows table,
 * where a key's comment, reader and writer stand together; the [keys] and [buttons] tables take
 * their own path through read_names and toml_strings. load_settings fetches the bytes and hands
 * them to read_settings, which replaces the caller's value only once the whole text and the
 * combined bindings have passed. settings_text walks the same rows the other way, so a key added
 * to kRows is both read and written.
 */
#include "tools/settings.h"

#include <toml++/toml.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/os/system.h"
#include "platform/os/text_util.h"

namespace kalvex::window {
namespace {

using plat::Action;
using plat::in_quotes;

// scaling_name and scaling_named both search this table, so a name the one writes is a name the
// other accepts. The "scaling" row repeats the names in its comment and its error text, so a new
// mode has to be added there as well.
constexpr std::array<std::pair<plat::Scaling, std::string_view>, 3> kScalingNames = {{
    {plat::Scaling::kSharp, "sharp"},
    {plat::Scaling::kNearest, "nearest"},
    {plat::Scaling::kInteger, "integer"},
}};

// A value as the file wrote it, for messages: strings quoted, the rest as TOML
// writes them.
std::string shown(const toml::node& n) {
  if (const auto* s = n.as_string()) return in_quotes(s->get());
  if (const auto* i = n.as_integer()) return std::to_string(i->get());
  if (const auto* b = n.as_boolean()) return b->get() ? "true" : "false";
  // TOML keeps whole and fractional numbers apart as types, so `scale = 2.0` is not an integer and
  // ends up here although its value is whole.
  if (n.is_floating_point()) return "a number with a fraction";
  if (n.is_table()) return "a table";
  if (n.is_array()) return "an array";
  // After the tests above only TOML's date, time and date-time types are left.
  return "a date or time";
}

// A string as TOML writes it: in double quotes, with \", \\ and control
// characters escaped.
std::string toml_string(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // below 0x20 and be escaped as control characters. With it the bytes of UTF-8 text pass
    // through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + '"';
}

// The names Left and A give ["Left", "A"]; an empty list gives [], which read_names takes back as
// an empty list.
std::string toml_strings(const std::vector<std::string>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ", ";
    out += toml_string(v[i]);
  }
  return out + "]";
}

// One setting of the file's top level.
struct Row {
  std::string_view key;
  // Held without "#": settings_text puts "# " before each line of it.
  std::string_view comment;  // the comment above it in the file, one or more lines
  // Stores a value; false with what is wrong.
  bool (*read)(const toml::node& value, Settings& out, std::string& why);
  // The value as the file writes it.
  std::string (*write)(const Settings& s);
};

bool read_bool(const toml::node& n, bool& out, std::string& why) {
  if (const auto* b = n.as_boolean()) {
    out = b->get();
    return true;
  }
  why = "expected true or false, got " + shown(n);
  return false;
}

// The order of the rows is the order of the written file; reading finds a row by its key and does
// not depend on it. The lambdas capture nothing, which is what lets them be stored as plain
// function pointers. A reader that returns false has set `why` and left its setting alone.
const std::array kRows = {
    Row{"scale", "Window size in multiples of 640 x 480, 1..16; 0: the largest that fits the display.",
        [](const toml::node& n, Settings& o, std::string& why) {
          const auto* i = n.as_integer();
          // The range is tested on TOML's 64-bit value, before the cast to int: 4294967297 is
          // refused here, where a cast first could turn it into 1. The texts of this row spell out
          // 16, so they have to change together with kMaxWindowScale.
          if (i == nullptr || i->get() < 0 || i->get() > plat::kMaxWindowScale) {
            why = "expected a whole number 0..16, got " + shown(n);
            return false;
          }
          o.scale = static_cast<int>(i->get());
          return true;
        },
        [](const Settings& s) { return std::to_string(s.scale); }},
    Row{"fullscreen", "Start in fullscreen (Alt+Enter or F11 toggles it); false: as the window was left.",
        [](const toml::node& n, Settings& o, std::string& why) { return read_bool(n, o.fullscreen, why); },
        [](const Settings& s) { return std::string(s.fullscreen ? "true" : "false"); }},
    Row{"scaling",
        "How the picture fills the window: \"sharp\" (whole pixels, soft edges only where\n"
        "a pixel does not fit whole), \"nearest\" (hard edges, uneven rows) or \"integer\"\n"
        "(whole multiples only: even pixels, wider borders).",
        [](const toml::node& n, Settings& o, std::string& why) {
          const auto* v = n.as_string();
          // scaling_named stores the mode itself, and only on a match, so an unknown name leaves
          // o.scaling as it was.
          if (v == nullptr || !scaling_named(v->get(), o.scaling)) {
            why = "expected \"sharp\", \"nearest\" or \"integer\", got " + shown(n);
            return false;
          }
          return true;
        },
        [](const Settings& s) { return toml_string(scaling_name(s.scaling)); }},
    Row{"screenshot_dir", "Where PrintScreen saves; \"\": a KALVEX folder in the pictures folder.",
        [](const toml::node& n, Settings& o, std::string& why) {
          const auto* v = n.as_string();
          if (v == nullptr) {
            why = "expected a folder name, got " + shown(n);
            return false;
          }
          o.screenshot_dir = v->get();
          return true;
        },
        [](const Settings& s) { return toml_string(s.screenshot_dir); }},
    Row{"mode",
        "The screen of a new game: \"vga\" (640 x 480) or \"ega\" (640 x 350, shown at 4:3).\n"
        "A replay plays in the mode it was recorded in.",
        [](const toml::node& n, Settings& o, std::string& why) {
          const auto* v = n.as_string();
          // The match is exact, capitals included. The writer below takes its text from
          // runner::mode_name, so a written file reads back only while that function returns these
          // same two spellings.
          if (v != nullptr && (v->get() == "vga" || v->get() == "ega")) {
            o.mode = v->get() == "ega" ? runner::ScreenMode::kEga : runner::ScreenMode::kVga;
            return true;
          }
          why = "expected \"vga\" or \"ega\", got " + shown(n);
          return false;
        },
        [](const Settings& s) { return toml_string(runner::mode_name(s.mode)); }},
    Row{"messages", "Short messages over the picture (\"Screenshot saved: ...\"); false: none.",
        [](const toml::node& n, Settings& o, std::string& why) { return read_bool(n, o.messages, why); },
        [](const Settings& s) { return std::string(s.messages ? "true" : "false"); }},
    Row{"pause_on_focus_loss",
        "Pause the game's clock (as Pause or Alt+P does) when the window loses the focus.",
        [](const toml::node& n, Settings& o, std::string& why) {
          return read_bool(n, o.pause_on_focus_loss, why);
        },
        [](const Settings& s) { return std::string(s.pause_on_focus_loss ? "true" : "false"); }},
};

constexpr std::string_view kHead =
    "# KALVEX settings, read at every start of kalvex: the command line beats\n"
    "# them, and a key left out keeps its default. `kalvex --write-config`\n"
    "# writes the settings in force, with these comments.\n";

constexpr std::string_view kKeysComment =
    "# The keyboard keys of each game key and of the program's own keys, by\n"
    "# their SDL names (\"Left\", \"A\", \"Keypad 4\", \"Return\", \"PrintScreen\"),\n"
    "# each optionally after \"Ctrl+\" and \"Alt+\". A remapped key types exactly\n"
    "# what the game key types, repeat included. A key belongs to one thing\n"
    "# only, but for the replay's controls, which act only while a recording\n"
    "# plays and may share the game keys; keys given to nothing type what\n"
    "# they type on a US keyboard.\n";

constexpr std::string_view kButtonsComment =
    "# The game controller's buttons of each game key and program key, by\n"
    "# their SDL names: a (south), b (east), x (west), y (north), back, guide,\n"
    "# start, leftstick, rightstick, leftshoulder, rightshoulder, dpup, dpdown,\n"
    "# dpleft, dpright, misc1, paddle1..paddle4, touchpad. Buttons given to an\n"
    "# arrow steer as the D-pad does; the left stick always steers. A button\n"
    "# belongs to one thing only.\n";

// Names `a`'s bindings in messages: "keys.fire".
std::string binding_key(bool button, Action a) {
  return std::string(button ? "buttons." : "keys.") + std::string(plat::binding_row(a).name);
}

// The list of names of a [keys] or [buttons] entry.
bool read_names(const toml::node& n, std::vector<std::string>& out, std::string& why) {
  // Names are gathered here first, so a wrong element late in the list leaves `out` whole. A bare
  // string counts as a list of one: "A" means the same as ["A"]. The result replaces the action's
  // earlier names and does not add to them.
  std::vector<std::string> names;
  if (const auto* s = n.as_string()) {
    names.push_back(s->get());
  } else if (const auto* arr = n.as_array()) {
    for (const toml::node& e : *arr) {
      const auto* s = e.as_string();
      if (s == nullptr) {
        why = "expected names in double quotes, got " + shown(e);
        return false;
      }
      names.push_back(s->get());
    }
  } else {
    why = "expected a list of names in double quotes, got " + shown(n);
    return false;
  }
  out = std::move(names);
  return true;
}

// Ends in ": " so that callers can append the key and the reason directly.
std::string where(const std::string& name, const toml::source_region& r) {
  return "settings " + in_quotes(name) + " line " + std::to_string(r.begin.line) + ": ";
}

}  // namespace

std::string_view scaling_name(plat::Scaling s) {
  for (const auto& [mode, name] : kScalingNames) {
    if (mode == s) return name;
  }
  // A value that is in no row gets the default mode's name, so the written text is still one that
  // read_settings accepts.
  return "sharp";
}

bool scaling_named(std::string_view name, plat::Scaling& out) {
  for (const auto& [mode, n] : kScalingNames) {
    if (n == name) {
      out = mode;
      return true;
    }
  }
  return false;
}

std::string default_settings_path() {
  const std::string dir = plat::os::config_dir();
  return dir.empty() ? dir : plat::os::in_folder(dir, "kalvex.toml");
}

bool read_settings(std::string_view text, const std::string& name, Settings& out, std::string& error,
                   plat::KeyCanon canon) {
  toml::table table;
  try {
    table = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    error = where(name, e.source()) + "not TOML: " + std::string(e.description());
    return false;
  }
  // Everything below is stored in this copy, so an early return leaves `out` untouched even when
  // several keys were already read.
  Settings s = out;
  // The line of each binding the file gives, for the messages of the check.
  std::array<toml::source_region, plat::kActionCount> key_at{}, button_at{};
  for (const auto& [key, node] : table) {
    const std::string k(key.str());
    if (k == "keys" || k == "buttons") {
      const bool buttons = k == "buttons";
      const toml::table* t = node.as_table();
      if (t == nullptr) {
        error = where(name, key.source()) + k + ": expected a table ([" + k + "]), got " + shown(node);
        return false;
      }
      for (const auto& [entry, value] : *t) {
        const std::string e(entry.str());
        const auto a = plat::action_named(e);
        if (!a) {
          error = where(name, entry.source()) + "unknown key " + in_quotes(k + "." + e);
          return false;
        }
        // The action's number indexes the bindings and the two line tables alike, so the place of
        // an entry can be found again from the Action that check_bindings reports.
        const auto i = static_cast<std::size_t>(*a);
        std::string why;
        if (!read_names(value, (buttons ? s.bindings.buttons : s.bindings.keys)[i], why)) {
          error = where(name, value.source()) + binding_key(buttons, *a) + ": " + why;
          return false;
        }
        (buttons ? button_at : key_at)[i] = value.source();
      }
      continue;
    }
    const Row* row = nullptr;
    for (const Row& r : kRows) {
      if (r.key == k) row = &r;
    }
    if (row == nullptr) {
      error = where(name, key.source()) + "unknown key " + in_quotes(k);
      return false;
    }
    std::string why;
    if (!row->read(node, s, why)) {
      error = where(name, node.source()) + k + ": " + why;
      return false;
    }
  }
  std::string why;
  plat::BindingIssue issue;
  // The bindings are checked once, after all entries are in. A file may swap the keys of two
  // actions, and halfway through such a swap one key would belong to both although the finished
  // set is right.
  if (!plat::check_bindings(s.bindings, why, canon, &issue)) {
    // The file gave at least one of the two uses; the one later in it is named.
    const auto& at = issue.button ? button_at : key_at;
    const auto line = [&at](Action x) { return at[static_cast<std::size_t>(x)].begin.line; };
    const Action a = line(issue.second) >= line(issue.first) ? issue.second : issue.first;
    error = where(name, at[static_cast<std::size_t>(a)]) + binding_key(issue.button, a) + ": " + why;
    return false;
  }
  out = std::move(s);
  return true;
}

bool load_settings(const std::string& path, bool must_exist, Settings& out, std::string& error,
                   plat::KeyCanon canon) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    // Only a file that does not exist is excused. One that is there but cannot be opened, for lack
    // of permission for example, is an error even when must_exist is false.
    if (errno == ENOENT && !must_exist) return true;
    error = "settings: cannot read " + in_quotes(path) + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buf[4096];
  // A settings file is small; a larger one is not one.
  constexpr std::size_t kMaxBytes = 1 << 20;
  // Reading stops once the text has passed the limit, so it holds at most one 4096-byte block more
  // than 1 MiB. A file of exactly 1 MiB is still accepted.
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= kMaxBytes) text.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  // Copied before fclose, which may change errno and with it the reason given in the message.
  const int err = errno;
  std::fclose(f);
  if (failed) {
    error = "settings: cannot read " + in_quotes(path) + ": " + std::strerror(err);
    return false;
  }
  if (text.size() > kMaxBytes) {
    error = "settings " + in_quotes(path) + ": larger than 1 MiB, not a settings file";
    return false;
  }
  return read_settings(text, path, out, error, canon);
}

std::string default_state_path() {
  const std::string dir = plat::os::state_dir();
  return dir.empty() ? dir : plat::os::in_folder(dir, "window.toml");
}

std::optional<plat::WindowPlace> read_window_state(std::string_view text) {
  toml::table t;
  try {
    t = toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  plat::WindowPlace p;
  // A missing key and a value of another type both give a null pointer here. The bounds keep the
  // 64-bit value within int before the cast and leave negative positions valid, as for a window on
  // a display to the left of the main one.
  const auto whole = [&t](const char* key, int& out) {
    const auto* v = t[key].as_integer();
    if (v == nullptr || v->get() < -100000 || v->get() > 100000) return false;
    out = static_cast<int>(v->get());
    return true;
  };
  const auto* full = t["fullscreen"].as_boolean();
  // `full` is a pointer, so !full asks whether the key is missing or not a boolean; `fullscreen =
  // false` passes. When a test fails, `p` may be half filled, but it is then dropped. Keys other
  // than these five are ignored, where read_settings would report them.
  if (!whole("x", p.x) || !whole("y", p.y) || !whole("width", p.w) || !whole("height", p.h) || !full ||
      p.w <= 0 || p.h <= 0) {
    return std::nullopt;
  }
  p.fullscreen = full->get();
  return p;
}

// The key names have to match those read_window_state looks up, where "width" and "height" stand
// for p.w and p.h.
std::string window_state_text(const plat::WindowPlace& p) {
  return "# Where the KALVEX window was when the game last ended (its inside, out of\n"
         "# fullscreen); written by kalvex as it ends, read as it starts.\n"
         "x = " +
         std::to_string(p.x) + "\ny = " + std::to_string(p.y) + "\nwidth = " + std::to_string(p.w) +
         "\nheight = " + std::to_string(p.h) + "\nfullscreen = " + (p.fullscreen ? "true" : "false") + "\n";
}

std::string settings_text(const Settings& s) {
  std::string out(kHead);
  // Puts "# " before each line of a row's comment. After the last line `end` is the text's size,
  // so `pos` moves past it and the loop ends.
  const auto comment = [&out](std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      out += "# ";
      out += text.substr(pos, end - pos);
      out += '\n';
      pos = end + 1;
    }
  };
  // The rows have to come before the [keys] and [buttons] headers: in TOML a key after a table
  // header belongs to that table, so a `scale` written below [keys] would be read as keys.scale.
  for (const Row& r : kRows) {
    out += '\n';
    comment(r.comment);
    out += std::string(r.key) + " = " + r.write(s) + '\n';
  }
  for (const bool buttons : {false, true}) {
    out += '\n';
    out += buttons ? kButtonsComment : kKeysComment;
    out += buttons ? "[buttons]\n" : "[keys]\n";
    for (const plat::BindingRow& r : plat::binding_rows()) {
      const auto i = static_cast<std::size_t>(r.action);
      out += "# " + std::string(r.what) + "\n";
      // An action with no names is written as an empty list and not left out: a missing entry
      // would keep its default names at the next reading, and the player's choice to unbind it
      // would be lost.
      out += std::string(r.name) + " = " + toml_strings((buttons ? s.bindings.buttons : s.bindings.keys)[i]) +
             '\n';
    }
  }
  return out;
}

}  // namespace kalvex::window
