#include "tools/runner/options.h"
#include "platform/text_util.h"

#include <algorithm>
#include <limits>

namespace kalvex::runner {

using plat::in_quotes;

const char kUsage[] =
    "usage: kalvex-headless [--seed N] [--keys FILE] [--frames N] [--trace FILE] [--trace-stars]\n"
    "                       [--shot F[,F...]] [--out DIR] [--mode vga|ega]\n"
    "\n"
    "Runs the game on an in-memory screen with a scripted keyboard and a virtual clock.\n"
    "\n"
    "  --seed N         seed of the random generator, 0..4294967295 (default 1)\n"
    "  --keys FILE      key script, one 'TICK KEY [KEY...]' a line; '-' reads standard input\n"
    "  --frames N       stop when the tick reaches N (default 10000)\n"
    "  --trace FILE     one JSON line of game state per frame; '-' writes standard output\n"
    "  --trace-stars    add the star table to every trace line\n"
    "  --shot F,...     save the screen at the end of frame F as DIR/frame-NNNNNN.png (repeatable)\n"
    "  --out DIR        folder of the shots, made if missing (default .)\n"
    "  --mode vga|ega   a screen of 640 x 480 (default) or 640 x 350\n"
    "  --help           show this text\n"
    "\n"
    "Exit status: 0 when the game ended or the tick limit was reached, 2 for a bad option or\n"
    "key script, 3 when the trace or a shot could not be written.\n";

bool parse_whole(std::string_view text, std::uint64_t max, std::uint64_t& out) {
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const auto d = static_cast<std::uint64_t>(ch - '0');
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

namespace {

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

}  // namespace

bool parse_options(const std::vector<std::string_view>& args, Options& out, std::string& error) {
  Options o;
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    if (name == "--help") {
      o.help = true;
      out = o;
      return true;
    }
    const bool takes_value = name == "--seed" || name == "--keys" || name == "--frames" || name == "--trace" ||
                             name == "--shot" || name == "--out" || name == "--mode";
    if (!takes_value && name != "--trace-stars") {
      if (name.size() > 1 && name[0] == '-') {
        error = std::string(name) + ": unknown option";
      } else {
        error = in_quotes(name) + ": unexpected argument (options start with --)";
      }
      return false;
    }
    if (name != "--shot") {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
        error = std::string(name) + ": given more than once";
        return false;
      }
      seen.push_back(name);
    }
    if (name == "--trace-stars") {
      o.trace_stars = true;
      continue;
    }
    // A value never starts with "--": "--keys --frames 5" lacks the file.
    if (i + 1 >= args.size() || args[i + 1].substr(0, 2) == "--") {
      error = std::string(name) + ": missing value";
      return false;
    }
    const std::string_view value = args[++i];
    const std::string bad = ", got " + in_quotes(value);
    std::uint64_t n = 0;
    if (name == "--seed") {
      if (!parse_whole(value, std::numeric_limits<std::uint32_t>::max(), n)) {
        error = "--seed: expected a whole number 0..4294967295" + bad;
        return false;
      }
      o.seed = static_cast<std::uint32_t>(n);
    } else if (name == "--frames") {
      if (!parse_whole(value, std::numeric_limits<std::uint64_t>::max(), n)) {
        error = "--frames: expected a whole number" + bad;
        return false;
      }
      o.frames = n;
    } else if (name == "--shot") {
      if (!parse_shots(value, o.shots)) {
        error = "--shot: expected frame numbers of 1 or more, separated by commas" + bad;
        return false;
      }
    } else if (name == "--mode") {
      if (value == "vga") {
        o.height = 480;
      } else if (value == "ega") {
        o.height = 350;
      } else {
        error = "--mode: expected vga or ega" + bad;
        return false;
      }
    } else if (value.empty()) {
      error = std::string(name) + ": expected a file name, got ''";
      return false;
    } else if (name == "--keys") {
      o.keys = value;
    } else if (name == "--trace") {
      o.trace = value;
    } else {
      o.out = value;
    }
  }
  std::sort(o.shots.begin(), o.shots.end());
  o.shots.erase(std::unique(o.shots.begin(), o.shots.end()), o.shots.end());
  out = o;
  return true;
}

}  // namespace kalvex::runner
