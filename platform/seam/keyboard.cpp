/*
 * Holds the state behind keyboard input: a ring of waiting keystrokes, read one code at a time,
 * and a repeat counter that is told the time and keeps no clock. The counter only says how many
 * repeats are due; its caller types them. A parsed mode command supplies the counter's rate and
 * delay.
 */
#include "platform/seam/keyboard.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace kalvex::plat {

bool KeyBuffer::push(Keystroke k) {
  if (count_ == kCapacity) return false;
  // The free slot follows the newest keystroke and wraps: head_ 13 with 4 held gives slot 2.
  ring_[static_cast<std::size_t>((head_ + count_) % kCapacity)] = k;
  ++count_;
  return true;
}

// An extended key with scan code 75 takes two calls, 0 then 75. The waiting scan code goes first,
// so no later keystroke can come between the two.
int KeyBuffer::take() {
  if (pending_scan_ != 0) {
    const int scan = pending_scan_;
    pending_scan_ = 0;
    return scan;
  }
  if (count_ == 0) return -1;
  const Keystroke k = ring_[static_cast<std::size_t>(head_)];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  if (k.code == 0) {
    // The 0 frees the keystroke's place; the scan code waits outside the buffer.
    pending_scan_ = k.scan;
    return 0;
  }
  return k.code;
}

void KeyBuffer::clear() {
  head_ = 0;
  count_ = 0;
  pending_scan_ = 0;
}

namespace {

// Repeats a second for the MODE command's RATE 1..32 (RATE 32 is the fastest).
constexpr double kModeRates[32] = {
    2.0, 2.1, 2.3, 2.5,  2.7,  3.0,  3.3,  3.7,  4.0,  4.3,  4.6,  5.0,  5.5,  6.0,  6.7,  7.5,
    8.0, 8.6, 9.2, 10.0, 10.9, 12.0, 13.3, 15.0, 16.0, 17.1, 18.5, 20.0, 21.8, 24.0, 26.7, 30.0,
};

// "RATE=32" becomes "rate", "=", "32". Any other character empties the whole list, so the parser
// fails at its first word.
std::vector<std::string> tokens(const char* s) {
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) out.push_back(word);
    word.clear();
  };
  for (; *s; ++s) {
    const auto ch = static_cast<unsigned char>(*s);
    if (std::isalnum(ch)) {
      word.push_back(static_cast<char>(std::tolower(ch)));
    } else if (ch == '=' || ch == ':') {
      flush();
      out.emplace_back(1, static_cast<char>(ch));
    } else if (std::isspace(ch)) {
      flush();
    } else {
      return {};  // nothing else belongs in the request
    }
  }
  flush();
  return out;
}

bool small_number(const std::string& t, int lo, int hi, int& out) {
  // Two digits at most keep v below 100, so it cannot overflow; "05" passes as 5.
  if (t.empty() || t.size() > 2) return false;
  int v = 0;
  for (char d : t) {
    if (d < '0' || d > '9') return false;
    v = v * 10 + (d - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

bool parse_mode_con(const char* command, TypematicRate& out) {
  if (command == nullptr) return false;
  const std::vector<std::string> t = tokens(command);
  std::size_t i = 0;
  auto next_is = [&](const char* w) { return i < t.size() && t[i] == w; };
  if (!next_is("mode")) return false;
  ++i;
  if (!next_is("con")) return false;
  ++i;
  if (next_is(":")) ++i;
  // RATE=r DELAY=d, both given, the equals signs optional.
  int rate = 0, delay = 0;
  if (!next_is("rate")) return false;
  ++i;
  if (next_is("=")) ++i;
  if (i >= t.size() || !small_number(t[i], 1, 32, rate)) return false;
  ++i;
  if (!next_is("delay")) return false;
  ++i;
  if (next_is("=")) ++i;
  if (i >= t.size() || !small_number(t[i], 1, 4, delay)) return false;
  ++i;
  if (i != t.size()) return false;
  // Written only once the whole request has matched, so a refused one leaves out as it was. RATE
  // 32 reads entry 31, 30.0 a second.
  out.rate_cps = kModeRates[rate - 1];
  out.delay_ms = 250 * delay;
  return true;
}

void Typematic::press(int id, double t_ms) {
  held_ = id;
  pressed_at_ = t_ms;
  repeats_done_ = 0;
}

void Typematic::release(int id) {
  // Letting go of an earlier key leaves the latest one repeating.
  if (held_ == id) held_ = -1;
}

int Typematic::due(double t_ms) {
  if (held_ < 0) return 0;
  const double after_delay = t_ms - pressed_at_ - rate_.delay_ms;
  if (after_delay < 0) return 0;
  // The first repeat comes when the delay has passed, then one every 1/rate s.
  const int total = 1 + static_cast<int>(std::floor(after_delay * rate_.rate_cps / 1000.0));
  // The total is counted from the press, so rounding does not add up over calls. At 10.9 a second
  // and 500 ms, it is 1 at 500 ms and 2 at 600 ms. Times must not go backwards, or repeats already
  // given would be counted again.
  const int n = total - repeats_done_;
  repeats_done_ = total;
  return n > 0 ? n : 0;
}

KeyBuffer& keys() {
  static KeyBuffer k;
  return k;
}

Typematic& typematic() {
  static Typematic t;
  return t;
}

}  // namespace kalvex::plat
