// Key scripts: which keystrokes enter the keyboard buffer at which tick. A
// replay file (what `kalvex --record` writes) is a key script that may also
// say which seed and screen the game ran with and at which tick it ended.
//
//   # comment
//   seed 48813
//   mode vga
//   0    enter          # at tick 0: before the game starts
//   120  left left space
//   300  y code:27 ext:71
//   end 912
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/seam/keyboard.h"
#include "platform/seam/ticker.h"

namespace kalvex::runner {

using KeyEvent = plat::TimedKey;

// The screens the game runs on.
enum class ScreenMode : std::uint8_t { kVga, kEga };
inline constexpr int screen_height(ScreenMode m) { return m == ScreenMode::kEga ? 350 : 480; }
inline constexpr const char* mode_name(ScreenMode m) { return m == ScreenMode::kEga ? "ega" : "vga"; }

struct KeyScript {
  std::vector<KeyEvent> keys;  // sorted by tick, in file order within a tick
  // A replay file's lines, each at most once.
  std::optional<std::uint32_t> seed;
  std::optional<ScreenMode> mode;
  std::optional<std::uint64_t> end;  // the tick the recording ended at
};

// The most keystrokes kept for one tick: the keyboard buffer holds 15, and
// the keys of a tick all arrive before the game can take one out, so any
// after the first 15 are dropped whatever happens. A script's keys so take
// at most 15 entries a tick, however many it names.
inline constexpr std::size_t kKeptPerTick = 15;

// Parses a whole script. Returns false with "<what> line N: ..." for the
// first bad line: an unknown key, a tick that is not a whole number, a line
// with a tick and no key, a bad seed/mode/end value, a second seed, mode or
// end line, a key line after the end line or a key at a tick after it.
//
// A recording (a file with a seed, mode or end line, or whose first line is
// the comment `kalvex --record` writes) is written a whole line at a time, so
// in one a last line without its line end was cut short and is an error, as
// is a recording without its seed line; a plain key script may end without
// a line end. A leading UTF-8 byte-order mark is skipped.
bool parse_key_script(std::string_view text, KeyScript& out, std::string& error,
                      std::string_view what = "keys");
// The same, for callers that only want the keys.
bool parse_key_script(std::string_view text, std::vector<KeyEvent>& out, std::string& error);

// The largest key script read: a script is a few bytes a key, so this is
// far beyond any real game, and an endless pipe is refused, not swallowed.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;

// Reads and parses the script at `path` ("-": standard input). Errors:
// "<option>: cannot open 'path': why", "<option>: 'path' is larger than
// 64 MiB", "<option>: not enough memory to read 'path'", or the parse error
// with "<what> line N: ...". It takes the file's size and 16 bytes for each
// key kept, at most 15 a tick.
bool read_key_script(const std::string& path, std::string_view option, std::string_view what,
                     KeyScript& script, std::string& error);

// One key name: left right up down, space enter esc, one character 33..126
// other than '#', code:N (a character, N 1..255) or ext:N (an extended key of
// scan code N, 1..255: the function and navigation keys).
bool parse_key_name(std::string_view name, plat::Keystroke& out);

// The name parse_key_name reads back as `key`.
std::string key_name(plat::Keystroke key);

// The line of the keys that entered at one tick, "T KEY [KEY...]\n".
std::string key_line(std::uint64_t tick, const std::vector<plat::Keystroke>& keys);

// A whole recording: the comment line `comment` ("# " and a newline are
// added), the seed and mode lines, a key line for every tick of `keys`
// (sorted by tick) and, when given, the end line. A save state is a
// recording whose end is its tick.
std::string recording_text(std::string_view comment, std::uint32_t seed, ScreenMode mode,
                           const std::vector<KeyEvent>& keys, std::optional<std::uint64_t> end);

}  // namespace kalvex::runner
