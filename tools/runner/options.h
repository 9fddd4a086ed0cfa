// The headless runner's command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/option_table.h"
#include "tools/runner/video_options.h"

namespace kalvex::runner {

// Frames first, first + step, ... up to last.
struct ShotRange {
  std::uint64_t first = 1;
  std::uint64_t last = 1;
  std::uint64_t step = 1;
  bool operator==(const ShotRange&) const = default;
};

// Whether frame f is one of the shots.
bool is_shot(const std::vector<ShotRange>& shots, std::uint64_t f);

struct Options {
  std::uint32_t seed = 1;
  std::string keys;              // key script file, "-" for standard input, empty for none
  std::uint64_t frames = 10000;  // the run stops when the tick reaches this
  std::string trace;             // trace file, "-" for standard output, empty for none
  bool trace_stars = false;
  std::vector<ShotRange> shots;  // frames to save, in the order given
  std::string out = ".";         // folder of the shots
  bool shot_aspect = false;      // --shot-aspect 4:3: a 350-line screen's shots stretched to 640 x 480
  int width = 640;
  int height = 480;
  std::string from_state;       // save state to start from, empty for none
  std::string save_state;       // where to write a save state, empty for none
  std::uint64_t save_tick = 0;  // ... at this tick
  VideoOptions video;           // --video and its options
  Progress progress = Progress::kAuto;
  bool help = false;
  bool version = false;
  // Which of --seed, --mode and --frames were given: a replay file's own
  // seed, mode and end count only for those that were not.
  bool seed_given = false;
  bool mode_given = false;
  bool frames_given = false;
};

// Parses the arguments after the program name. Returns false with a message
// that names the option and what is wrong with it. --help (-h) and --version
// stop the parse: what follows them is not looked at.
bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error);

using cli::parse_whole;

// The text of --help.
std::string usage_text();

}  // namespace kalvex::runner
