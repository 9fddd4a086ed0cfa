// The command line of the window program, kalvex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/runner/video_options.h"

namespace kalvex::window {

struct Options {
  int scale = 0;  // 1..16; 0: the largest that fits the display
  bool fullscreen = false;
  bool integer_scale = false;
  std::string screenshot_dir;  // empty: the pictures folder
  bool help = false;
  bool version = false;
  std::optional<std::uint32_t> seed;  // --seed N; none: the clock's, or a replay's
  std::string record;                 // --record FILE: write the game as a replay file
  bool force = false;                 // --force: --record may replace an existing file
  std::string replay;                 // --replay FILE: play a recording back
  std::string trace;                  // --trace FILE: one line per frame, as the runner's; '-': stdout
  runner::VideoOptions video;         // --video FILE (with --replay): no window, the replay as a video
  runner::Progress progress = runner::Progress::kAuto;
};

// Parses the arguments after the program name. Returns false with a
// one-line message that names the option and what is wrong with it (also
// for --record with --replay, --force without --record, and --video without
// --replay).
// --help (-h) and --version stop the parse.
bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error);

// The text of --help.
std::string usage_text();

}  // namespace kalvex::window
