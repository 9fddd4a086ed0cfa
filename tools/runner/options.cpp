/*
 * Turns the command line of the headless runner into an Options. A table pairs each option's
 * spelling and help text with a function that checks the value and stores it, and both
 * parse_options and usage_text read that table, so a row added there reaches the parser and the
 * help together. A function that refuses a value returns false and leaves the reason in its last
 * argument. Rules that span several options are checked after all of them have been read. The
 * frame ranges stored for --shot are what is_shot later tests a frame against.
 */
#include "tools/runner/options.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/os/text_util.h"

namespace kalvex::runner {

namespace {

using plat::in_quotes;

std::string got(std::string_view value) { return ", got " + in_quotes(value); }

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// One item of --shot: F, A-B or A-B/S, frames of 1 or more, A <= B, S >= 1.
bool parse_shot_item(std::string_view item, ShotRange& r) {
  // The step is cut off first, so that the search for the dash sees only the range: 10-20/5 gives
  // step 5, then first 10 and last 20.
  const std::size_t slash = item.find('/');
  r.step = 1;
  if (slash != std::string_view::npos) {
    // A step of 0 must not get through, because is_shot takes a remainder by it.
    if (!parse_whole(item.substr(slash + 1), kMax, r.step) || r.step == 0) return false;
    item = item.substr(0, slash);
    if (item.find('-') == std::string_view::npos) return false;  // a step needs a range
  }
  const std::size_t dash = item.find('-');
  // Without a dash the substr takes the whole item, and last then stays equal to first: 7 becomes
  // the range 7-7.
  if (!parse_whole(item.substr(0, dash), kMax, r.first) || r.first == 0) return false;
  r.last = r.first;
  if (dash != std::string_view::npos &&
      (!parse_whole(item.substr(dash + 1), kMax, r.last) || r.last < r.first)) {
    return false;
  }
  return true;
}

// --shot LIST: comma-separated items.
bool parse_shots(std::string_view text, std::vector<ShotRange>& shots) {
  // Items are appended as they are read, so a bad one leaves those before it in `shots`;
  // parse_options drops its whole working copy in that case.
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = text.find(',', pos);
    const std::string_view item =
        text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    ShotRange r;
    if (!parse_shot_item(item, r)) return false;
    shots.push_back(r);
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

using Row = cli::Row<Options>;

const std::array kOwnRows = {
    Row{{"--seed", "N", "seed of the random generator, 0..4294967295 (default: a recording's, else 1)"},
        [](std::string_view v, Options& o, std::string& why) {
          std::uint64_t n = 0;
          if (!parse_whole(v, std::numeric_limits<std::uint32_t>::max(), n)) {
            why = "expected a whole number 0..4294967295" + got(v);
            return false;
          }
          o.seed = static_cast<std::uint32_t>(n);
          // Tells a typed --seed 1 from the default of 1, so that a recording's seed gives way
          // only to a typed one.
          o.seed_given = true;
          return true;
        }},
    Row{{"--keys", "FILE",
         "key script or recording, one 'TICK KEY [KEY...]' a line; '-' reads standard input"},
        [](std::string_view v, Options& o, std::string& why) { return cli::file_name(v, o.keys, why); }},
    Row{{"--frames", "N", "stop when the tick reaches N (default: a recording's end, else 10000)"},
        [](std::string_view v, Options& o, std::string& why) {
          if (!parse_whole(v, std::numeric_limits<std::uint64_t>::max(), o.frames)) {
            why = "expected a whole number" + got(v);
            return false;
          }
          o.frames_given = true;
          return true;
        }},
    Row{{"--trace", "FILE", "one JSON line of game state per frame; '-' writes standard output"},
        [](std::string_view v, Options& o, std::string& why) { return cli::file_name(v, o.trace, why); }},
    Row{{"--trace-stars", "", "add the star table to every trace line"},
        [](std::string_view, Options& o, std::string&) { return o.trace_stars = true; }},
    Row{{"--shot", "LIST", "save the screen of frames F, A-B or A-B/S (every S-th) as DIR/frame-NNNNNN.png",
         true},
        [](std::string_view v, Options& o, std::string& why) {
          if (!parse_shots(v, o.shots)) {
            why =
                "expected frames F, ranges A-B or A-B/S (frames of 1 or more, A <= B, S >= 1), "
                "separated by commas" +
                got(v);
            return false;
          }
          return true;
        }},
    Row{{"--shot-aspect", "ASPECT",
         "exact (the default): shots as the screen is; 4:3: a 640 x 350 screen's shots stretched to "
         "640 x 480 by repeating rows, the shape its monitor showed"},
        [](std::string_view v, Options& o, std::string& why) {
          if (v == "exact" || v == "4:3") {
            o.shot_aspect = v == "4:3";
            return true;
          }
          why = "expected exact or 4:3" + got(v);
          return false;
        }},
    Row{{"--out", "DIR", "folder of the shots, made if missing (default .)"},
        [](std::string_view v, Options& o, std::string& why) { return cli::file_name(v, o.out, why); }},
    Row{{"--mode", "vga|ega", "a screen of 640 x 480 or 640 x 350 (default: a recording's, else vga)"},
        [](std::string_view v, Options& o, std::string& why) {
          if (v == "vga" || v == "ega") {
            // These must stay the heights screen_height() in key_script.h gives for the two modes.
            o.height = v == "vga" ? 480 : 350;
            o.mode_given = true;
            return true;
          }
          why = "expected vga or ega" + got(v);
          return false;
        }},
    Row{{"--from-state", "FILE", "start from a save state (a recording up to its end tick)"},
        [](std::string_view v, Options& o, std::string& why) {
          return cli::file_name(v, o.from_state, why);
        }},
    Row{{"--save-state", "TICK FILE", "write a save state of the game at TICK to FILE"},
        [](std::string_view v, Options& o, std::string& why) {
          // Both words arrive as one value with a NUL between them, which leaves spaces in the
          // file name alone. For 500, NUL, a.sav the NUL is at 3, the tick is the first 3
          // characters and the name starts at 4.
          const std::size_t nul = v.find('\0');
          const std::string_view tick = v.substr(0, nul);
          if (!parse_whole(tick, std::numeric_limits<std::uint64_t>::max(), o.save_tick)) {
            why = "expected a tick, a whole number" + got(tick);
            return false;
          }
          return cli::file_name(v.substr(nul + 1), o.save_state, why);
        }},
};

const auto kRows = cli::join(kOwnRows, video_rows<Options>());

}  // namespace

// With 10-20/5 the frames 10, 15 and 20 match, while 12 leaves a remainder of 2. The test against
// `first` has to come before the unsigned subtraction, which would wrap for an earlier frame.
// Overlapping ranges still give one yes, and an empty list gives no.
bool is_shot(const std::vector<ShotRange>& shots, std::uint64_t f) {
  for (const ShotRange& r : shots) {
    if (f >= r.first && f <= r.last && (f - r.first) % r.step == 0) return true;
  }
  return false;
}

// The exit statuses in the closing text repeat kBadInput (2) and kWriteFailed (3) of driver.h and
// have to change with them.
std::string usage_text() {
  const auto specs = cli::specs_of<Options>(kRows);
  return cli::usage(
      "usage: kalvex-headless [OPTION...]\n"
      "\n"
      "Runs the game on an in-memory screen with a scripted keyboard and a virtual clock.\n"
      "\n",
      specs,
      "\n"
      "Exit status: 0 when the game ended or the tick limit was reached; 2 for a bad option or\n"
      "key script, or a trace, shot folder or video that cannot be created before the run; 3\n"
      "when the trace, a shot or the video could not be written during the run.\n");
}

// Works on a local Options and copies it to `out` at the very end, so a failed parse leaves the
// caller's options as they were.
bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error) {
  Options o;
  if (!cli::parse_program<Options>(kRows, args, o, error)) return false;
  // A save state is one game: its own seed and screen.
  if (!o.from_state.empty() && (o.seed_given || o.mode_given)) {
    // When both were given, the message names --seed alone.
    error = std::string(o.seed_given ? "--seed" : "--mode") + ": the save state of --from-state sets it";
    return false;
  }
  // A request for help or the version is let through without the check of the video options
  // against each other.
  if (!o.help && !o.version && !check_video_options(o.video, error)) return false;
  out = o;
  return true;
}

}  // namespace kalvex::runner
