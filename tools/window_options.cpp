#include "tools/window_options.h"

#include <array>

#include "platform/text_util.h"
#include "tools/option_table.h"

namespace kalvex::window {

namespace {

using Row = cli::Row<Options>;

// The window program's options, one row each.
const std::array kRows = {
    Row{{"--scale", "N", "window size in multiples of 640 x 480, 1..16 (default: the largest that fits)"},
        [](std::string_view v, Options& o, std::string& why) {
          std::uint64_t n = 0;
          if (!cli::parse_whole(v, 16, n) || n == 0) {
            why = "expected a whole number 1..16, got " + plat::in_quotes(v);
            return false;
          }
          o.scale = static_cast<int>(n);
          return true;
        }},
    Row{{"--fullscreen", "", "start in fullscreen (Alt+Enter or F11 toggles it)"},
        [](std::string_view, Options& o, std::string&) { return o.fullscreen = true; }},
    Row{{"--integer-scale", "", "scale the picture by whole multiples only: crisp pixels, wider borders"},
        [](std::string_view, Options& o, std::string&) { return o.integer_scale = true; }},
    Row{{"--screenshot-dir", "DIR", "where PrintScreen saves (default: the pictures folder's KALVEX folder)"},
        [](std::string_view v, Options& o, std::string& why) {
          if (v.empty()) {
            why = "expected a folder name, got ''";
            return false;
          }
          o.screenshot_dir = v;
          return true;
        }},
};

}  // namespace

std::string usage_text() {
  const auto specs = cli::specs_of<Options>(kRows);
  return cli::usage(
      "usage: kalvex [OPTION...]\n"
      "\n"
      "Plays the game in a window. Arrows steer, space fires, Enter pauses, 0 ends the game;\n"
      "a game controller's D-pad or left stick steers too. Alt+Enter or F11 toggles fullscreen,\n"
      "PrintScreen saves a screenshot. Ctrl+C in the window is a key of the game; in the\n"
      "terminal it ends the program. For scripted runs see kalvex-headless.\n"
      "\n",
      specs, "");
}

bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error) {
  Options o;
  cli::Request request = cli::Request::run;
  if (!cli::parse_table<Options>(kRows, args, o, request, error)) return false;
  o.help = request == cli::Request::help;
  o.version = request == cli::Request::version;
  out = o;
  return true;
}

}  // namespace kalvex::window
