#include "tools/runner/key_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/os/system.h"
#include "platform/os/text_util.h"
#include "tools/runner/options.h"

namespace kalvex::runner {

namespace {

struct Named {
  std::string_view name;
  plat::Keystroke key;
};
constexpr Named kNamed[] = {
    {"left", plat::Keystroke::extended(plat::kScanLeft)},
    {"right", plat::Keystroke::extended(plat::kScanRight)},
    {"up", plat::Keystroke::extended(plat::kScanUp)},
    {"down", plat::Keystroke::extended(plat::kScanDown)},
    {"space", plat::Keystroke::character(32)},
    {"enter", plat::Keystroke::character(13)},
    {"esc", plat::Keystroke::character(27)},
};

constexpr std::string_view kCode = "code:";
constexpr std::string_view kExt = "ext:";

// The number N of a "prefix:N" name, 1..255.
bool numbered(std::string_view name, std::string_view prefix, std::uint8_t& n) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::uint64_t v = 0;
  if (!parse_whole(name.substr(prefix.size()), 255, v) || v == 0) return false;
  n = static_cast<std::uint8_t>(v);
  return true;
}

}  // namespace

bool parse_key_name(std::string_view name, plat::Keystroke& out) {
  using plat::Keystroke;
  for (const Named& n : kNamed) {
    if (name == n.name) {
      out = n.key;
      return true;
    }
  }
  if (name.size() == 1) {
    const auto ch = static_cast<unsigned char>(name[0]);
    if (ch < 33 || ch > 126 || ch == '#') return false;
    out = Keystroke::character(ch);
    return true;
  }
  std::uint8_t n = 0;
  if (numbered(name, kCode, n)) {
    out = Keystroke::character(n);
    return true;
  }
  if (numbered(name, kExt, n)) {
    out = Keystroke::extended(n);
    return true;
  }
  return false;
}

std::string key_name(plat::Keystroke key) {
  for (const Named& n : kNamed) {
    if (n.key.code == key.code && n.key.scan == key.scan) return std::string(n.name);
  }
  if (key.code == 0) return std::string(kExt) + std::to_string(key.scan);
  if (key.code >= 33 && key.code <= 126 && key.code != '#')
    return std::string(1, static_cast<char>(key.code));
  return std::string(kCode) + std::to_string(key.code);
}

namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// Splits a line (comment removed) into its words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> w;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t b = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > b) w.push_back(line.substr(b, i - b));
  }
  return w;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

namespace {

// The line number of each header line seen, 0 for none yet.
struct HeaderLines {
  std::size_t seed = 0, mode = 0, end = 0;
};

// A `seed`, `mode` or `end` line (w[0] is the word). Returns false with the
// message after "line N: ".
bool header_line(const std::vector<std::string_view>& w, std::size_t number, HeaderLines& lines, KeyScript& s,
                 std::string& error) {
  const std::string_view word = w[0];
  std::size_t& first = word == "seed" ? lines.seed : word == "mode" ? lines.mode : lines.end;
  if (first != 0) {
    error = "a second " + std::string(word) + " line (the first is line " + std::to_string(first) + ")";
    return false;
  }
  first = number;
  const std::string value = w.size() == 2   ? plat::in_quotes(w[1])
                            : w.size() == 1 ? "nothing"
                                            : "more than one value";
  std::uint64_t n = 0;
  if (word == "seed") {
    if (w.size() != 2 || !parse_whole(w[1], std::numeric_limits<std::uint32_t>::max(), n)) {
      error = "seed: expected a whole number 0..4294967295, got " + value;
      return false;
    }
    s.seed = static_cast<std::uint32_t>(n);
  } else if (word == "mode") {
    if (w.size() == 2 && w[1] == "vga") {
      s.mode = ScreenMode::kVga;
    } else if (w.size() == 2 && w[1] == "ega") {
      s.mode = ScreenMode::kEga;
    } else {
      error = "mode: expected vga or ega, got " + value;
      return false;
    }
  } else {
    if (w.size() != 2 || !parse_whole(w[1], std::numeric_limits<std::uint64_t>::max(), n)) {
      error = "end: expected a tick (a whole number), got " + value;
      return false;
    }
    s.end = n;
  }
  return true;
}

}  // namespace

bool parse_key_script(std::string_view text, KeyScript& out, std::string& error, std::string_view what) {
  KeyScript s;
  HeaderLines lines;
  std::size_t pos = 0;
  for (std::size_t number = 1; pos < text.size(); ++number) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a file with CRLF line ends
    line = line.substr(0, line.find('#'));

    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    const std::string where = std::string(what) + " line " + std::to_string(number) + ": ";
    if (w[0] == "seed" || w[0] == "mode" || w[0] == "end") {
      if (!header_line(w, number, lines, s, error)) {
        error = where + error;
        return false;
      }
      continue;
    }
    std::uint64_t tick = 0;
    if (!parse_whole(w[0], std::numeric_limits<std::uint64_t>::max(), tick)) {
      error = where + (all_digits(w[0]) ? "tick " + plat::in_quotes(w[0]) + " is too large"
                                        : "expected a tick (a whole number), got " + plat::in_quotes(w[0]));
      return false;
    }
    if (w.size() == 1) {
      error = where + "tick " + std::to_string(tick) + " has no key";
      return false;
    }
    if (lines.end != 0) {
      error = where + "a key line after the end line (line " + std::to_string(lines.end) + ")";
      return false;
    }
    for (std::size_t k = 1; k < w.size(); ++k) {
      KeyEvent e;
      e.tick = tick;
      if (!parse_key_name(w[k], e.key)) {
        error = where + "unknown key " + plat::in_quotes(w[k]);
        if (w[k].substr(0, kCode.size()) == kCode) error += " (code:N takes N from 1 to 255)";
        if (w[k].substr(0, kExt.size()) == kExt) error += " (ext:N takes N from 1 to 255)";
        return false;
      }
      s.keys.push_back(e);
    }
  }
  std::stable_sort(s.keys.begin(), s.keys.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.tick < b.tick; });
  out = std::move(s);
  return true;
}

std::string key_line(std::uint64_t tick, const std::vector<plat::Keystroke>& keys) {
  std::string line = std::to_string(tick);
  for (const plat::Keystroke k : keys) {
    line += ' ';
    line += key_name(k);
  }
  line += '\n';
  return line;
}

std::string recording_text(std::string_view comment, std::uint32_t seed, ScreenMode mode,
                           const std::vector<KeyEvent>& keys, std::optional<std::uint64_t> end) {
  std::string text = "# ";
  text += comment;
  text += "\nseed " + std::to_string(seed) + "\nmode " + mode_name(mode) + "\n";
  std::vector<plat::Keystroke> tick_keys;
  for (std::size_t i = 0; i < keys.size();) {
    const std::uint64_t t = keys[i].tick;
    tick_keys.clear();
    for (; i < keys.size() && keys[i].tick == t; ++i) tick_keys.push_back(keys[i].key);
    text += key_line(t, tick_keys);
  }
  if (end) text += "end " + std::to_string(*end) + "\n";
  return text;
}

bool parse_key_script(std::string_view text, std::vector<KeyEvent>& out, std::string& error) {
  KeyScript s;
  if (!parse_key_script(text, s, error)) return false;
  out = std::move(s.keys);
  return true;
}

namespace {

// Reads all of `f`, refusing more than kMaxScriptBytes. Returns false with
// errno set when reading failed, or with `too_long` set.
bool read_all(std::FILE* f, std::string& text, bool& too_long) {
  char buf[1 << 14];
  std::size_t n;
  too_long = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (text.size() + n > kMaxScriptBytes) {
      too_long = true;
      return false;
    }
    text.append(buf, n);
  }
  return !std::ferror(f);
}

}  // namespace

bool read_key_script(const std::string& path, std::string_view option, std::string_view what,
                     KeyScript& script, std::string& error) {
  std::string text;
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : plat::in_quotes(path);
  const std::string opt(option);
  if (from_stdin) plat::os::set_binary(stdin);
  std::FILE* f = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    error = opt + ": cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  bool too_long = false;
  const bool ok = read_all(f, text, too_long);
  const int read_errno = errno;
  if (!from_stdin) std::fclose(f);
  if (too_long) {
    error = opt + ": " + name + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
    return false;
  }
  if (!ok) {
    error = opt + ": cannot read " + name + ": " + std::strerror(read_errno);
    return false;
  }
  return parse_key_script(text, script, error, what);
}

}  // namespace kalvex::runner
