#include "tools/runner/key_script.h"

#include <algorithm>
#include <limits>

#include "platform/text_util.h"
#include "tools/runner/options.h"

namespace kalvex::runner {

bool parse_key_name(std::string_view name, plat::Keystroke& out) {
  using plat::Keystroke;
  struct Named {
    std::string_view name;
    Keystroke key;
  };
  static constexpr Named kNamed[] = {
      {"left", Keystroke::extended(plat::kScanLeft)},  {"right", Keystroke::extended(plat::kScanRight)},
      {"up", Keystroke::extended(plat::kScanUp)},      {"down", Keystroke::extended(plat::kScanDown)},
      {"space", Keystroke::character(32)},             {"enter", Keystroke::character(13)},
      {"esc", Keystroke::character(27)},
  };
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
  constexpr std::string_view kCode = "code:";
  if (name.substr(0, kCode.size()) == kCode) {
    std::uint64_t n = 0;
    if (!parse_whole(name.substr(kCode.size()), 255, n) || n == 0) return false;
    out = Keystroke::character(static_cast<std::uint8_t>(n));
    return true;
  }
  return false;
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

bool parse_key_script(std::string_view text, std::vector<KeyEvent>& out, std::string& error) {
  std::vector<KeyEvent> events;
  std::size_t pos = 0;
  for (std::size_t number = 1; pos < text.size(); ++number) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a file with CRLF line ends
    line = line.substr(0, line.find('#'));

    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    const std::string where = "keys line " + std::to_string(number) + ": ";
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
    for (std::size_t k = 1; k < w.size(); ++k) {
      KeyEvent e;
      e.tick = tick;
      if (!parse_key_name(w[k], e.key)) {
        error = where + "unknown key " + plat::in_quotes(w[k]);
        if (w[k].substr(0, 5) == "code:") error += " (code:N takes N from 1 to 255)";
        return false;
      }
      events.push_back(e);
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.tick < b.tick; });
  out = std::move(events);
  return true;
}

}  // namespace kalvex::runner
