/*
 * Defines the command line of the window program and builds its help text. kRows, the program's
 * own rows joined with the runner's video rows, serves both: parse_options gives it to the shared
 * cli parser to fill an Options, and usage_text takes the option list from it. A row's handler
 * judges a single value and leaves the reason for a refusal in `why`, while rules that span
 * several options are checked after the parse.
 */
#include "tools/window_options.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "platform/os/system.h"
#include "platform/os/text_util.h"
#include "tools/option_table.h"
#include "tools/settings.h"

namespace kalvex::window {

namespace {

using Row = cli::Row<Options>;

// The window program's options, one row each.
const std::array kOwnRows = {
    Row{{"--scale", "N", "window size in multiples of 640 x 480, 1..16 (default: the largest that fits)"},
        [](std::string_view v, Options& o, std::string& why) {
          std::uint64_t n = 0;
          // 0 is refused here although the settings file accepts it for the largest fit. Without
          // the option o.scale stays empty, which is a different state from any number.
          if (!cli::parse_whole(v, 16, n) || n == 0) {
            why = "expected a whole number 1..16, got " + plat::in_quotes(v);
            return false;
          }
          o.scale = static_cast<int>(n);
          return true;
        }},
    Row{{"--fullscreen", "", "start in fullscreen (Alt+Enter or F11 toggles it)"},
        [](std::string_view, Options& o, std::string&) { return o.fullscreen = true; }},
    Row{{"--scaling", "MODE",
         "sharp (whole pixels, soft edges where a pixel does not fit whole; the default), "
         "nearest, or integer (whole multiples only, wider borders)"},
        [](std::string_view v, Options& o, std::string& why) {
          // A local is needed because o.scaling is an optional and scaling_named fills a plain
          // Scaling; it also keeps o.scaling as it was when the name is unknown.
          plat::Scaling s{};
          if (!scaling_named(v, s)) {
            why = "expected sharp, nearest or integer, got " + plat::in_quotes(v);
            return false;
          }
          o.scaling = s;
          return true;
        }},
    Row{{"--integer-scale", "", "the same as --scaling integer"},
        [](std::string_view, Options& o, std::string&) {
          // Writes the same field as --scaling, so of the two handlers the one that runs last
          // decides.
          o.scaling = plat::Scaling::kInteger;
          return true;
        }},
    Row{{"--mode", "vga|ega",
         "the screen of a new game: 640 x 480, or 640 x 350 shown at 4:3 (default: vga)"},
        [](std::string_view v, Options& o, std::string& why) {
          if (v != "vga" && v != "ega") {
            why = "expected vga or ega, got " + plat::in_quotes(v);
            return false;
          }
          o.mode = v == "ega" ? runner::ScreenMode::kEga : runner::ScreenMode::kVga;
          return true;
        }},
    Row{{"--screenshot-dir", "DIR", "where PrintScreen saves (default: the pictures folder's KALVEX folder)"},
        [](std::string_view v, Options& o, std::string& why) {
          // In the settings file an empty name stands for the default folder; on the command line
          // it is an error.
          if (v.empty()) {
            why = "expected a folder name, got ''";
            return false;
          }
          o.screenshot_dir = std::string(v);
          return true;
        }},
    Row{{"--seed", "N", "start the game with seed N, 0..4294967295 (default: from the clock)"},
        [](std::string_view v, Options& o, std::string& why) {
          std::uint64_t n = 0;
          // The limit is the largest 32-bit value, so the cast below loses nothing: 4294967295
          // passes and 4294967296 is refused. Seed 0 is a seed like the others, since "not given"
          // is the empty optional.
          if (!cli::parse_whole(v, std::numeric_limits<std::uint32_t>::max(), n)) {
            why = "expected a whole number 0..4294967295, got " + plat::in_quotes(v);
            return false;
          }
          o.seed = static_cast<std::uint32_t>(n);
          return true;
        }},
    Row{{"--record", "FILE", "write the game to FILE as it goes, for --replay or kalvex-headless --keys"},
        [](std::string_view v, Options& o, std::string& why) { return cli::file_name(v, o.record, why); }},
    Row{{"--force", "", "let --record replace an existing FILE"},
        [](std::string_view, Options& o, std::string&) { return o.force = true; }},
    Row{{"--replay", "FILE", "play a recording back; the game's keys are ignored meanwhile"},
        [](std::string_view v, Options& o, std::string& why) { return cli::file_name(v, o.replay, why); }},
    Row{{"--trace", "FILE", "one JSON line of game state per frame, as kalvex-headless writes; '-': stdout"},
        [](std::string_view v, Options& o, std::string& why) { return cli::file_name(v, o.trace, why); }},
    Row{{"--config", "FILE", "read the settings from FILE (default: the settings file, below)"},
        [](std::string_view v, Options& o, std::string& why) { return cli::file_name(v, o.config, why); }},
    Row{{"--no-config", "", "read no settings file: the defaults and the command line only"},
        [](std::string_view, Options& o, std::string&) { return o.no_config = true; }},
    Row{{"--write-config", "", "write the settings in force, with comments, to the settings file, and end"},
        [](std::string_view, Options& o, std::string&) { return o.write_config = true; }},
    Row{{"--speed", "F", "play at F times the game's speed, 0.25..4 (the game itself is the same)"},
        [](std::string_view v, Options& o, std::string& why) {
          // Digits with at most one point: no sign, exponent or hex.
          const std::string text(v);
          // The characters are tested first because strtod alone takes more than is wanted: it
          // reads "1e0" and "0x1", and on "2x" it stops at the x and returns 2. Here ".5" and "2."
          // pass, "1.2.3" fails on its second point, and "." fails for want of a digit.
          const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos &&
                             std::count(text.begin(), text.end(), '.') <= 1 && text != ".";
          const double f = plain ? std::strtod(text.c_str(), nullptr) : 0;
          // "nan" cannot get this far, as letters are refused above, so the two comparisons cover
          // the whole range. Both ends are allowed: 0.25 and 4 pass.
          if (!plain || f < 0.25 || f > 4) {
            why = "expected a number from 0.25 to 4, got " + plat::in_quotes(v);
            return false;
          }
          o.speed = f;
          return true;
        }},
};

// Has to stay below kOwnRows, which it is built from: objects of one source file that need
// initializing at run time are initialized in the order they are defined.
const auto kRows = cli::join(kOwnRows, runner::video_rows<Options>());

}  // namespace

// The files the program reads and writes for this user, as this system
// names them.
static std::string files_text() {
  // Takes an empty path to mean that the system named no folder, and says so instead of printing
  // empty quotes.
  const auto shown = [](const std::string& path) {
    return path.empty() ? std::string("none (no folder found)") : plat::in_quotes(path, 4096);
  };
  const std::string saves = plat::os::saves_dir();
  // An empty saves folder is passed on as it is; joined with the file's name it would no longer be
  // empty, and the text for a missing folder would not appear. The paths are the defaults of this
  // user, so a --config FILE on the same command line does not change the settings line.
  return "\nFiles:\n  settings          " + shown(default_settings_path()) + "\n  window's place    " +
         shown(default_state_path()) + "\n  quick save        " +
         shown(saves.empty() ? saves : plat::os::in_folder(saves, "quick.kvx")) + "\n  screenshots       " +
         shown(plat::os::default_screenshot_dir()) + "\n";
}

std::string usage_text() {
  // Taken from the table the parser uses, so an option cannot be accepted and yet be missing from
  // this list. The keys described in the text below are written by hand and have to be kept in
  // step with the program.
  const auto specs = cli::specs_of<Options>(kRows);
  return cli::usage(
             "usage: kalvex [OPTION...]\n"
             "\n"
             "Plays the game in a window. Arrows steer, space fires, Enter pauses, 0 ends the game;\n"
             "a game controller's D-pad or left stick steers too. Alt+Enter or F11 toggles fullscreen,\n"
             "PrintScreen saves a screenshot. Ctrl+C in the window is a key of the game; in the\n"
             "terminal it ends the program. With --replay FILE --video OUT no window opens: the\n"
             "recording is written as a video, as kalvex-headless --keys FILE --video OUT does.\n"
             "For scripted runs see kalvex-headless.\n"
             "\n",
             specs,
             "\n"
             "Time, never keys of the game: Pause or Alt+P stops the clock and goes on; Alt+R held\n"
             "rewinds; Alt+S saves the game's state and Alt+L goes back to it (the quick save,\n"
             "below). In a replay: Space pauses, '.' steps a frame while paused, Up and Down play\n"
             "faster and slower (1/4x..16x), Left and Right go 10 s back and on, Home goes to the\n"
             "start, Alt+T takes the game over (with --record, the file holds the replay's keys up\n"
             "to there and yours after).\n") +
         files_text();
}

bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error) {
  // Parsing fills this local, and `out` is assigned only at the end, so a failure leaves the
  // caller's options as they were.
  Options o;
  if (!cli::parse_program<Options>(kRows, args, o, error)) return false;
  // A request for help or the version skips the rules on combinations, so `--force --help` is not
  // refused for the missing --record.
  if (!o.help && !o.version) {
    // These rules wait until the parse is over because options may come in either order: with
    // `--force --record FILE`, the record name is still empty when --force is handled.
    if (o.force && o.record.empty()) {
      error = "--force: only with --record";
      return false;
    }
    if (!o.video.path.empty() && o.replay.empty()) {
      error = "--video: only with --replay (the game to make it of)";
      return false;
    }
    if (!runner::check_video_options(o.video, error)) return false;
    if (o.no_config && !o.config.empty()) {
      error = "--config and --no-config cannot be used together";
      return false;
    }
  }
  out = o;
  return true;
}

}  // namespace kalvex::window
