// The command line of the window program, kalvex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdl/sdl_backend.h"
#include "tools/runner/key_script.h"
#include "tools/runner/video_options.h"

namespace kalvex::window {

struct Options {
  // Settings, which beat the settings file's; none where not given.
  std::optional<int> scale;  // 1..16
  bool fullscreen = false;   // --fullscreen: start in fullscreen
  std::optional<plat::Scaling> scaling;
  std::optional<std::string> screenshot_dir;
  std::optional<runner::ScreenMode> mode;  // --mode: also beats a replay's
  // The settings file.
  std::string config;         // --config FILE: read FILE instead of the default one
  bool no_config = false;     // --no-config: read none
  bool write_config = false;  // --write-config: write the settings in force and end

  bool help = false;
  bool version = false;
  std::optional<std::uint32_t> seed;  // --seed N; none: the clock's, or a replay's
  std::string record;                 // --record FILE: write the game as a replay file
  bool force = false;                 // --force: --record may replace an existing file
  std::string replay;                 // --replay FILE: play a recording back
  std::string trace;                  // --trace FILE: one line per frame, as the runner's; '-': stdout
  runner::VideoOptions video;         // --video FILE (with --replay): no window, the replay as a video
  runner::Progress progress = runner::Progress::kAuto;

  // The screen of a new game when --mode is not given, from the settings.
  runner::ScreenMode default_mode = runner::ScreenMode::kVga;
  double speed = 1.0;  // --speed F: the clock of live play at F times real time
};

// Parses the arguments after the program name. Returns false with a
// one-line message that names the option and what is wrong with it (also
// for --record with --replay, --force without --record, --video without
// --replay, and --config with --no-config). --help (-h) stops the parse.
bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error);

// The text of --help.
std::string usage_text();

}  // namespace kalvex::window
