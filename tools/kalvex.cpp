// kalvex: the game in a desktop window.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/os/atomic_file.h"
#include "platform/os/end_signals.h"
#include "platform/os/system.h"
#include "platform/os/text_util.h"
#include "platform/sdl/sdl_backend.h"
#include "tools/option_table.h"
#include "tools/play/clip.h"
#include "tools/play/session.h"
#include "tools/settings.h"
#include "tools/window_options.h"

namespace {

using kalvex::window::Options;
using kalvex::window::Settings;

// The command line's settings over the file's.
void apply(const Options& o, Settings& s) {
  if (o.scale) s.scale = *o.scale;
  if (o.fullscreen) s.fullscreen = true;
  if (o.scaling) s.scaling = *o.scaling;
  if (o.screenshot_dir) s.screenshot_dir = *o.screenshot_dir;
  if (o.mode) s.mode = *o.mode;
}

// Writes `text` as the whole of `path`, its folder made when missing.
bool write_whole(const std::string& path, const std::string& text, std::string& error) {
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create folder " + kalvex::plat::in_quotes(dir.string()) + ": " + ec.message();
    return false;
  }
  return kalvex::plat::write_file_atomically(path, text, error);
}

std::optional<kalvex::plat::WindowPlace> read_state(const std::string& path) {
  std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string text;
  char buf[1024];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 65536) text.append(buf, n);
  std::fclose(f);
  return kalvex::window::read_window_state(text);
}

}  // namespace

int main(int argc, char** argv) {
  kalvex::plat::os::attach_console();
#ifdef KALVEX_CLIPS
  // The helper that makes clips is a copy of the program as it starts:
  // before any thread, and before the game has changed anything.
  kalvex::window::ClipMaker clips;
  clips.start();
#endif
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  Options options;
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

  // Defaults, then the settings file, then the command line.
  Settings settings;
  const std::string path = options.config.empty() ? kalvex::window::default_settings_path() : options.config;
  if (!options.no_config && !path.empty() &&
      !kalvex::window::load_settings(path, !options.config.empty() && !options.write_config, settings, error,
                                     kalvex::plat::window_key_canon)) {
    std::fprintf(stderr, "kalvex: %s\n", error.c_str());
    return 2;
  }
  apply(options, settings);
  if (options.write_config) {
    if (path.empty()) {
      std::fprintf(stderr,
                   "kalvex: --write-config: no settings folder (HOME is not set; try --config FILE)\n");
      return 2;
    }
    if (!write_whole(path, kalvex::window::settings_text(settings), error)) {
      std::fprintf(stderr, "kalvex: --write-config: %s\n", error.c_str());
      return 2;
    }
    std::printf("settings written to %s\n", kalvex::plat::in_quotes(path, 4096).c_str());
    return 0;
  }

  kalvex::plat::WindowSettings window;
  window.scale = settings.scale;
  window.fullscreen = settings.fullscreen;
  window.scaling = settings.scaling;
  window.screenshot_dir = settings.screenshot_dir;
  window.bindings = settings.bindings;
  window.messages = settings.messages;
  window.pause_on_focus_loss = settings.pause_on_focus_loss;
  options.default_mode = settings.mode;  // a replay's own mode beats it; --mode beats both
  // The window's place is remembered from one game to the next.
  const std::string state = kalvex::window::default_state_path();
  window.restore = read_state(state);
  std::optional<kalvex::plat::WindowPlace> last;
  window.on_close = [&last](const kalvex::plat::WindowPlace& p) { last = p; };
#ifdef KALVEX_CLIPS
  window.port_action = [&clips, dir = settings.screenshot_dir](kalvex::plat::Action a) {
    if (a == kalvex::plat::Action::kClip) clips.request(dir);
  };
  auto backend = kalvex::plat::make_sdl_backend(window);
  clips.set_backend(backend.get());
  const int status = kalvex::window::play(options, *backend, &clips);
#else
  // The clip key says why it makes nothing, rather than doing nothing.
  kalvex::plat::Backend* shown = nullptr;
  window.port_action = [&shown](kalvex::plat::Action a) {
    if (a == kalvex::plat::Action::kClip && shown != nullptr)
      shown->show_message("No clips: this build makes no videos");
  };
  auto backend = kalvex::plat::make_sdl_backend(window);
  shown = backend.get();
  const int status = kalvex::window::play(options, *backend);
#endif
  if (last && !state.empty() && !write_whole(state, kalvex::window::window_state_text(*last), error)) {
    std::fprintf(stderr, "kalvex: the window's place is not remembered: %s\n", error.c_str());
  }
  return status;
}
