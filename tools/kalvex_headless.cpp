// kalvex-headless: runs the game on the headless backend with a scripted
// keyboard, for exact replays, traces and screenshots.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/runner/driver.h"
#include "tools/runner/options.h"

int main(int argc, char** argv) {
  using namespace kalvex::runner;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!parse_options(args, options, error)) {
    std::fprintf(stderr, "kalvex-headless: %s\n", error.c_str());
    return kBadInput;
  }
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kalvex-headless %s\n", kalvex::cli::version());
    return 0;
  }
  return run(options);
}
