// The headless runner's command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex::runner {

struct Options {
  std::uint32_t seed = 1;
  std::string keys;              // key script file, "-" for standard input, empty for none
  std::uint64_t frames = 10000;  // the run stops when the tick reaches this
  std::string trace;             // trace file, "-" for standard output, empty for none
  bool trace_stars = false;
  std::vector<std::uint64_t> shots;  // frames to save, ascending, no repeats
  std::string out = ".";             // folder of the shots
  int width = 640;
  int height = 480;
  bool help = false;
};

// Parses the arguments after the program name. Returns false with a message
// that names the option and what is wrong with it. --help stops the parse:
// what follows it is not looked at.
bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error);

// Parses a whole number of decimal digits only (no sign, no spaces) that is
// at most `max`. Returns false when the text is not one or is too large.
bool parse_whole(std::string_view text, std::uint64_t max, std::uint64_t& out);

extern const char kUsage[];

}  // namespace kalvex::runner
