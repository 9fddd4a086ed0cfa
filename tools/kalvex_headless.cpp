// kalvex-headless: runs the game on the headless backend with a scripted
// keyboard, for exact replays, traces and screenshots.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/end_signals.h"
#include "tools/runner/driver.h"
#include "tools/runner/options.h"

int main(int argc, char** argv) {
  using namespace kalvex::runner;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!parse_options(args, options, error)) {
    std::fprintf(stderr, "kalvex-headless: %s (see --help)\n", error.c_str());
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
  // Ctrl+C, SIGTERM and SIGHUP stop the run at its next tick; it removes its
  // temporary files and then ends by the signal, as it would have without
  // them. A run that does not get there in time is ended by the watchdog.
  kalvex::plat::end_signals::install(kalvex::plat::end_signals::kBySignal, 2000);
  // A trace on a pipe whose reader has gone is a failed write (status 3).
  kalvex::plat::end_signals::ignore_broken_pipe();
  const int status = run(options);
  if (const int sig = kalvex::plat::end_signals::caught_signal())
    kalvex::plat::end_signals::end_by_signal(sig);
  kalvex::plat::end_signals::restore();
  return status;
}
