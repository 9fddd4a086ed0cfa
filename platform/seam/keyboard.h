// The keyboard as a PC BIOS keeps it: a buffer of 15 keystrokes, each either
// a character code or an extended key (code 0 and a scan code), and the
// typematic repeat of a held key.
#pragma once

#include <array>
#include <cstdint>

namespace kalvex::plat {

struct Keystroke {
  std::uint8_t code = 0;  // the character code; 0 for an extended key
  std::uint8_t scan = 0;  // the scan code of an extended key
  static constexpr Keystroke character(std::uint8_t c) { return {c, 0}; }
  static constexpr Keystroke extended(std::uint8_t s) { return {0, s}; }
};

// Scan codes of the extended keys the platform delivers.
enum Scan : std::uint8_t {
  kScanF1 = 59,
  kScanF2,
  kScanF3,
  kScanF4,
  kScanF5,
  kScanF6,
  kScanF7,
  kScanF8,
  kScanF9,
  kScanF10,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanInsert = 82,
  kScanDelete = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

class KeyBuffer {
 public:
  static constexpr int kCapacity = 15;

  // Adds a keystroke; a keystroke that arrives while the buffer is full is
  // dropped, and push returns false.
  bool push(Keystroke k);
  // A keystroke is in the buffer, or the scan code of an extended key whose 0
  // has been read is waiting.
  bool waiting() const { return count_ > 0 || pending_scan_ != 0; }
  // The next code: a character, or 0 and then (on the next call) the scan code.
  // The 0 takes the extended keystroke out of the buffer; its scan code waits
  // outside it. Returns -1 when nothing is waiting.
  int take();
  int size() const { return count_; }
  void clear();

 private:
  std::array<Keystroke, kCapacity> ring_{};
  int head_ = 0;
  int count_ = 0;
  std::uint8_t pending_scan_ = 0;
};

// Repeat timing of a held key: the first repeat `delay_ms` after the press,
// then `rate_cps` repeats a second. The BIOS start-up values are 500 ms and
// 10.9 a second.
struct TypematicRate {
  double rate_cps = 10.9;
  int delay_ms = 500;
};

// Parses a "mode con rate = R delay D" request (any case, spaces around the
// words and the equals signs optional, the delay part optional; R 1..32 and D
// 1..4, as the DOS MODE command takes them). Returns false for anything else.
bool parse_mode_con(const char* command, TypematicRate& out);

// Counts the repeats a held key has earned. Only the key pressed last repeats,
// as on a PC keyboard; releasing it stops the repeat.
class Typematic {
 public:
  void set_rate(const TypematicRate& r) { rate_ = r; }
  const TypematicRate& rate() const { return rate_; }
  // A key went down at time t (ms); `id` names it for the release.
  void press(int id, double t_ms);
  void release(int id);
  // The number of repeats due between the last call and time t.
  int due(double t_ms);
  // The key that is repeating, or -1.
  int held() const { return held_; }

 private:
  TypematicRate rate_{};
  int held_ = -1;
  double pressed_at_ = 0;
  int repeats_done_ = 0;
};

// The one keyboard of the program.
KeyBuffer& keys();
Typematic& typematic();

}  // namespace kalvex::plat
