#include "tools/window_options.h"

#include <array>

#include "tools/option_table.h"

namespace kalvex::window {

namespace {

using Row = cli::Row<Options>;

// The window program's options, one row each.
const std::array<Row, 0> kRows{};

}  // namespace

std::string usage_text() {
  const auto specs = cli::specs_of<Options>(kRows);
  return cli::usage(
      "usage: kalvex [OPTION...]\n"
      "\n"
      "Plays the game in a window. Arrows steer, space fires, Enter pauses, 0 ends the game.\n"
      "Alt+Enter or F11 toggles fullscreen. For scripted runs see kalvex-headless.\n"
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
