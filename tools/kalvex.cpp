// kalvex: the game in a desktop window.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/end_signals.h"
#include "platform/sdl/sdl_backend.h"
#include "tools/option_table.h"
#include "tools/play/clip.h"
#include "tools/play/session.h"
#include "tools/window_options.h"

int main(int argc, char** argv) {
#ifdef KALVEX_CLIPS
  // The helper that makes clips is a copy of the program as it starts:
  // before any thread, and before the game has changed anything.
  kalvex::window::ClipMaker clips;
  clips.start();
#endif
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  kalvex::window::Options options;
  std::string error;
  if (!kalvex::window::parse_options(args, options, error)) {
    std::fprintf(stderr, "kalvex: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kalvex::window::usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kalvex %s\n", kalvex::cli::version());
    return 0;
  }
  // A trace on a pipe whose reader has gone is a failed write (status 3).
  kalvex::plat::end_signals::ignore_broken_pipe();
  if (!options.video.path.empty()) {
    // No window: the recording is made into a video as the runner makes it,
    // and a signal stops it as it stops the runner.
    namespace es = kalvex::plat::end_signals;
    es::install(es::kBySignal, 2000);
    const int status = kalvex::window::export_replay(options);
    if (const int sig = es::caught_signal()) es::end_by_signal(sig);
    es::restore();
    return status;
  }
  kalvex::plat::WindowSettings settings;
  settings.scale = options.scale;
  settings.fullscreen = options.fullscreen;
  settings.integer_scale = options.integer_scale;
  settings.screenshot_dir = options.screenshot_dir;
#ifdef KALVEX_CLIPS
  settings.port_action = [&clips, &options](kalvex::plat::Action a) {
    if (a == kalvex::plat::Action::kClip) clips.request(options.screenshot_dir);
  };
  auto backend = kalvex::plat::make_sdl_backend(settings);
  clips.set_backend(backend.get());
  return kalvex::window::play(options, *backend, &clips);
#else
  auto backend = kalvex::plat::make_sdl_backend(settings);
  return kalvex::window::play(options, *backend);
#endif
}
