// The command line of the window program, kalvex.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvex::window {

struct Options {
  int scale = 0;  // 1..16; 0: the largest that fits the display
  bool fullscreen = false;
  bool integer_scale = false;
  std::string screenshot_dir;  // empty: the pictures folder
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name. Returns false with a
// one-line message that names the option and what is wrong with it.
// --help (-h) and --version stop the parse.
bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error);

// The text of --help.
std::string usage_text();

}  // namespace kalvex::window
