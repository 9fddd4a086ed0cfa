#include "tools/runner/key_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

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

// The words of a line (comment removed), one at a time: a line of millions of
// keys is read without a list of its words.
class Words {
 public:
  explicit Words(std::string_view line) : line_(line) {}
  bool next(std::string_view& word) {
    while (i_ < line_.size() && is_blank(line_[i_])) ++i_;
    const std::size_t b = i_;
    while (i_ < line_.size() && !is_blank(line_[i_])) ++i_;
    word = line_.substr(b, i_ - b);
    return i_ > b;
  }

 private:
  std::string_view line_;
  std::size_t i_ = 0;
};

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Sorts the keys by tick (file order within a tick) and keeps the first
// kKeptPerTick of each tick: the keyboard buffer holds no more, so the ones
// after them are dropped on arrival whatever the game does.
void keep_what_can_enter(std::vector<KeyEvent>& keys) {
  const auto by_tick = [](const KeyEvent& a, const KeyEvent& b) { return a.tick < b.tick; };
  // A recording is in order already.
  if (!std::is_sorted(keys.begin(), keys.end(), by_tick)) std::stable_sort(keys.begin(), keys.end(), by_tick);
  std::size_t out = 0, run = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    run = i > 0 && keys[i].tick == keys[i - 1].tick ? run + 1 : 0;
    if (run < kKeptPerTick) keys[out++] = keys[i];
  }
  keys.resize(out);
}

// The first line of what `kalvex --record` and a save state write.
constexpr std::string_view kRecordingMark = "# kalvex ";
bool marks_recording(std::string_view first_line) {
  return first_line.substr(0, kRecordingMark.size()) == kRecordingMark &&
         (first_line.find(" recording") != std::string_view::npos ||
          first_line.find(" save state") != std::string_view::npos);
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
  // Files saved by some Windows editors start with a UTF-8 byte-order mark.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  const std::string_view first_line = text.substr(0, text.find('\n'));
  // A file that is only the start of the mark, without its line end, is a
  // recording cut inside its first line: read as a script of no keys, it
  // would be a game of another seed.
  const bool cut_in_mark = first_line.size() == text.size() && !text.empty() &&
                           (kRecordingMark.starts_with(text) || text.starts_with(kRecordingMark));
  const bool marked = cut_in_mark || marks_recording(first_line);
  // The keys are sorted and cut to what can enter whenever they have doubled,
  // so that a script of millions of keys at a few ticks stays small.
  std::size_t compact_at = std::size_t{1} << 16;
  std::size_t pos = 0;
  std::size_t number = 1;
  std::uint64_t last_tick = 0;  // the latest tick of a key, and its line
  std::size_t last_tick_line = 0;
  for (; pos < text.size(); ++number) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a file with CRLF line ends
    const std::string where = std::string(what) + " line " + std::to_string(number) + ": ";
    // Lines that end in a lone CR read as one line; say so, or the message
    // shows nothing wrong.
    const std::string_view whole_line = line;
    const auto fail = [&](std::string message) {
      error = where + message;
      if (whole_line.find('\r') != std::string_view::npos)
        error += " (its line ends are a lone CR: end lines with LF)";
      return false;
    };
    line = line.substr(0, line.find('#'));
    // A comment ends at the line end: one that holds a lone CR would hide
    // the lines after it in a file whose line ends are lone CRs.
    if (whole_line.find('\r', line.size()) != std::string_view::npos) {
      return fail("a lone CR inside a comment");
    }

    Words words(line);
    std::string_view first;
    if (!words.next(first)) {
      if (nl == std::string_view::npos && marked) return fail("the last line has no line end (cut short?)");
      continue;
    }
    if (first == "seed" || first == "mode" || first == "end") {
      // A recording is written a whole line at a time: a last line without
      // its line end was cut, and may say another seed, mode or end.
      if (nl == std::string_view::npos) return fail("the last line has no line end (cut short?)");
      std::vector<std::string_view> w{first};
      for (std::string_view word; w.size() < 3 && words.next(word);) w.push_back(word);
      if (!header_line(w, number, lines, s, error)) return fail(error);
      continue;
    }
    if (nl == std::string_view::npos && (marked || lines.seed || lines.mode || lines.end)) {
      return fail("the last line has no line end (cut short?)");
    }
    std::uint64_t tick = 0;
    if (!parse_whole(first, std::numeric_limits<std::uint64_t>::max(), tick)) {
      return fail(all_digits(first) ? "tick " + plat::in_quotes(first) + " is too large"
                                    : "expected a tick (a whole number), got " + plat::in_quotes(first));
    }
    std::string_view word;
    if (!words.next(word)) return fail("tick " + std::to_string(tick) + " has no key");
    if (lines.end != 0) {
      return fail("a key line after the end line (line " + std::to_string(lines.end) + ")");
    }
    if (tick >= last_tick) {
      last_tick = tick;
      last_tick_line = number;
    }
    std::size_t on_line = 0;
    for (bool more = true; more; more = words.next(word), ++on_line) {
      KeyEvent e;
      e.tick = tick;
      if (!parse_key_name(word, e.key)) {
        std::string message = "unknown key " + plat::in_quotes(word);
        if (word.substr(0, kCode.size()) == kCode) message += " (code:N takes N from 1 to 255)";
        if (word.substr(0, kExt.size()) == kExt) message += " (ext:N takes N from 1 to 255)";
        return fail(message);
      }
      // More keys of one line than the buffer holds are checked, not kept.
      if (on_line < kKeptPerTick) s.keys.push_back(e);
    }
    if (s.keys.size() >= compact_at) {
      keep_what_can_enter(s.keys);
      compact_at = std::max(compact_at, 2 * s.keys.size());
    }
  }
  if (marked && !s.seed) {
    error = std::string(what) + ": a recording without its seed line (cut short?)";
    return false;
  }
  // The program never writes a key after the tick it ended at: such a key
  // would be dropped without a word.
  if (s.end && last_tick_line != 0 && last_tick > *s.end) {
    error = std::string(what) + " line " + std::to_string(last_tick_line) + ": tick " +
            std::to_string(last_tick) + " is after the end line (end " + std::to_string(*s.end) +
            " on line " + std::to_string(lines.end) + ")";
    return false;
  }
  keep_what_can_enter(s.keys);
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
  bool ok = false;
  try {
    ok = read_all(f, text, too_long);
  } catch (const std::bad_alloc&) {
    if (!from_stdin) std::fclose(f);
    error = opt + ": not enough memory to read " + name;
    return false;
  }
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
  try {
    return parse_key_script(text, script, error, what);
  } catch (const std::bad_alloc&) {
    error = opt + ": not enough memory to read " + name;
    return false;
  }
}

}  // namespace kalvex::runner
