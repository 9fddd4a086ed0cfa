#include "tools/runner/options.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/text_util.h"

namespace kalvex::runner {

namespace {

using plat::in_quotes;

std::string got(std::string_view value) { return ", got " + in_quotes(value); }

// --shot F[,F...]: frame numbers of 1 or more.
bool parse_shots(std::string_view text, std::vector<std::uint64_t>& shots) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = text.find(',', pos);
    const std::string_view item = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    std::uint64_t f = 0;
    if (!parse_whole(item, std::numeric_limits<std::uint64_t>::max(), f) || f == 0) return false;
    shots.push_back(f);
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

bool file_name(std::string_view value, std::string& out, std::string& why) {
  if (value.empty()) {
    why = "expected a file name, got ''";
    return false;
  }
  out = value;
  return true;
}

using Row = cli::Row<Options>;

const std::array kRows = {
    Row{{"--seed", "N", "seed of the random generator, 0..4294967295 (default 1)"},
        [](std::string_view v, Options& o, std::string& why) {
          std::uint64_t n = 0;
          if (!parse_whole(v, std::numeric_limits<std::uint32_t>::max(), n)) {
            why = "expected a whole number 0..4294967295" + got(v);
            return false;
          }
          o.seed = static_cast<std::uint32_t>(n);
          return true;
        }},
    Row{{"--keys", "FILE", "key script, one 'TICK KEY [KEY...]' a line; '-' reads standard input"},
        [](std::string_view v, Options& o, std::string& why) { return file_name(v, o.keys, why); }},
    Row{{"--frames", "N", "stop when the tick reaches N (default 10000)"},
        [](std::string_view v, Options& o, std::string& why) {
          if (!parse_whole(v, std::numeric_limits<std::uint64_t>::max(), o.frames)) {
            why = "expected a whole number" + got(v);
            return false;
          }
          return true;
        }},
    Row{{"--trace", "FILE", "one JSON line of game state per frame; '-' writes standard output"},
        [](std::string_view v, Options& o, std::string& why) { return file_name(v, o.trace, why); }},
    Row{{"--trace-stars", "", "add the star table to every trace line"},
        [](std::string_view, Options& o, std::string&) { return o.trace_stars = true; }},
    Row{{"--shot", "F,...", "save the screen at the end of frame F as DIR/frame-NNNNNN.png (repeatable)", true},
        [](std::string_view v, Options& o, std::string& why) {
          if (!parse_shots(v, o.shots)) {
            why = "expected frame numbers of 1 or more, separated by commas" + got(v);
            return false;
          }
          return true;
        }},
    Row{{"--out", "DIR", "folder of the shots, made if missing (default .)"},
        [](std::string_view v, Options& o, std::string& why) { return file_name(v, o.out, why); }},
    Row{{"--mode", "vga|ega", "a screen of 640 x 480 (default) or 640 x 350"},
        [](std::string_view v, Options& o, std::string& why) {
          if (v == "vga" || v == "ega") {
            o.height = v == "vga" ? 480 : 350;
            return true;
          }
          why = "expected vga or ega" + got(v);
          return false;
        }},
};

}  // namespace

std::string usage_text() {
  const auto specs = cli::specs_of<Options>(kRows);
  return cli::usage(
      "usage: kalvex-headless [OPTION...]\n"
      "\n"
      "Runs the game on an in-memory screen with a scripted keyboard and a virtual clock.\n"
      "\n",
      specs,
      "\n"
      "Exit status: 0 when the game ended or the tick limit was reached, 2 for a bad option or\n"
      "key script, 3 when the trace or a shot could not be written.\n");
}

bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error) {
  Options o;
  cli::Request request = cli::Request::run;
  if (!cli::parse_table<Options>(kRows, args, o, request, error)) return false;
  o.help = request == cli::Request::help;
  o.version = request == cli::Request::version;
  std::sort(o.shots.begin(), o.shots.end());
  o.shots.erase(std::unique(o.shots.begin(), o.shots.end()), o.shots.end());
  out = o;
  return true;
}

}  // namespace kalvex::runner
