#include "tools/runner/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "game/state.h"
#include "platform/os/atomic_file.h"
#include "platform/os/end_signals.h"
#include "platform/os/png.h"
#include "platform/os/system.h"
#include "platform/os/text_util.h"
#include "platform/seam/backend.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
#include "platform/video/video_writer.h"
#include "tools/option_table.h"
#include "tools/runner/trace_line.h"

namespace kalvex::runner {

using plat::in_quotes;

namespace {

std::string shot_path(const std::string& dir, std::uint64_t frame) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

Driver::Driver(const Options& options, std::vector<KeyEvent> script, std::FILE* trace, std::string trace_name,
               VideoCapture* video, ProgressLine* progress)
    : options_(options),
      script_(std::move(script)),
      trace_(trace, std::move(trace_name), options.trace_stars),
      video_(video),
      progress_(progress) {}

Driver::~Driver() { plat::ticker().remove_listener(this); }

bool Driver::begin() {
  plat::Ticker& t = plat::ticker();
  t.reset();
  t.set_live_keys(false);
  t.set_script(std::move(script_));
  if (options_.frames == 0) return false;
  t.add_listener(this);
  t.start();
  return true;
}

void Driver::on_key(std::uint64_t tick, plat::Keystroke key) {
  if (!options_.save_state.empty() && !saved_) delivered_.push_back({tick, key});
}

void Driver::save_state(std::uint64_t tick) {
  saved_ = true;
  const std::string text = recording_text(
      std::string("kalvex ") + cli::version() +
          " save state: kalvex-headless --from-state FILE, or kalvex --replay FILE",
      options_.seed, options_.height == 350 ? ScreenMode::kEga : ScreenMode::kVga, delivered_, tick);
  delivered_.clear();
  std::string err;
  if (!plat::write_file_atomically(options_.save_state, text, err)) fail("--save-state: " + err);
}

void Driver::on_tick(std::uint64_t tick) {
  if (video_) {
    video_->on_tick(tick);
    if (video_->failed()) fail("--video: " + video_->error());
  }
  if (progress_) progress_->update(tick);
  if (!options_.save_state.empty() && !saved_ && tick >= options_.save_tick) save_state(tick);
  // SIGINT, SIGTERM or SIGHUP (when the program catches them) end the run
  // here, so that it can tidy up before it ends by the signal.
  if (tick >= options_.frames || plat::end_signals::caught()) throw plat::RunEnded{0};
}

void Driver::fail(std::string message) {
  error_ = std::move(message);
  throw plat::RunEnded{kWriteFailed};
}

const plat::Surface& Driver::four_by_three(const plat::Surface& s) {
  if (s.height * 4 == s.width * 3) return s;
  // Row y of 480 shows the screen's row y * height / 480: nearest rows, as
  // the window's nearest scaling does.
  const int h = s.width * 3 / 4;
  stretched_.resize(s.width, h);
  const auto w = static_cast<std::size_t>(s.width);
  for (int y = 0; y < h; ++y) {
    const int from = y * s.height / h;
    std::copy_n(s.px.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(from) * w), w,
                stretched_.px.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * w));
  }
  return stretched_;
}

void Driver::on_frame_end(std::uint64_t frame, std::uint64_t tick) {
  if (tick <= start_tick_) return;
  if (!trace_.add(frame, tick)) fail(trace_.error());
  if (video_) {
    video_->on_frame_end(tick);
    if (video_->failed()) fail("--video: " + video_->error());
  }
  if (is_shot(options_.shots, frame)) {
    std::string err;
    const plat::Surface& s = options_.shot_aspect ? four_by_three(plat::screen()) : plat::screen();
    if (!plat::write_png(shot_path(options_.out, frame), s, err)) {
      fail("shot of frame " + std::to_string(frame) + ": " + err);
    }
  }
}

bool Driver::finish() {
  if (!trace_.failed() && !trace_.flush() && error_.empty()) error_ = trace_.error();
  if (!options_.save_state.empty() && !saved_ && error_.empty()) {
    error_ = "--save-state: the run ended at tick " + std::to_string(tick()) + ", before tick " +
             std::to_string(options_.save_tick);
  }
  return error_.empty();
}

namespace {

// The trace being written, for a run the watchdog ends at once: its
// temporary file goes with it.
plat::AtomicFile* volatile g_trace_file = nullptr;
int discard_trace_now(int status) noexcept {
  if (plat::AtomicFile* f = g_trace_file) f->discard_now();
  return status;
}

bool make_folder(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    error = "--out: cannot create folder " + in_quotes(dir) + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

Options apply_replay_lines(const Options& given, const KeyScript& script) {
  Options o = given;
  if (script.seed && !o.seed_given) o.seed = *script.seed;
  if (script.mode && !o.mode_given) o.height = screen_height(*script.mode);
  if (script.end && !o.frames_given) o.frames = *script.end;
  return o;
}

bool continue_state(const KeyScript& state, std::string_view state_name, KeyScript& script,
                    std::string& error) {
  if (!state.end) {
    error = "--from-state: " + std::string(state_name) + " has no end line, so no tick to start from";
    return false;
  }
  const std::uint64_t from = *state.end;
  const std::uint32_t seed = state.seed.value_or(1);
  const ScreenMode mode = state.mode.value_or(ScreenMode::kVga);
  if (script.seed && *script.seed != seed) {
    error =
        "--keys: seed " + std::to_string(*script.seed) + " is not the save state's " + std::to_string(seed);
    return false;
  }
  if (script.mode && *script.mode != mode) {
    error = std::string("--keys: mode ") + mode_name(*script.mode) + " is not the save state's " +
            mode_name(mode);
    return false;
  }
  if (!script.keys.empty() && script.keys.front().tick <= from) {
    error = "--keys: a key at tick " + std::to_string(script.keys.front().tick) +
            ", not after the save state's tick " + std::to_string(from);
    return false;
  }
  std::vector<KeyEvent> keys = state.keys;
  keys.insert(keys.end(), script.keys.begin(), script.keys.end());
  script.keys = std::move(keys);
  script.seed = seed;
  script.mode = mode;
  return true;
}

// Whether every file the run writes is apart from the files it reads and
// from each other. Each output takes its name by a rename over it at the end:
// an input there would be lost, by any name or link that leads to it, and of
// two outputs under one name only the last would be left.
static bool files_apart(const Options& o, std::string& error) {
  struct Named {
    const char* option;
    const char* role;
    const std::string& path;
  };
  const Named files[] = {
      {"--keys", "the key script", o.keys},   {"--from-state", "the save state read", o.from_state},
      {"--trace", "the trace", o.trace},      {"--save-state", "the save state written", o.save_state},
      {"--video", "the video", o.video.path},
  };
  constexpr std::size_t kInputs = 2;
  const auto named = [](const std::string& p) { return !p.empty() && p != "-"; };
  const auto same = [](const std::string& a, const std::string& b) {
    if (plat::os::same_file(a, b)) return true;
    std::error_code ec;
    const auto full_a = std::filesystem::absolute(a, ec).lexically_normal();
    const auto full_b = std::filesystem::absolute(b, ec).lexically_normal();
    return !ec && full_a == full_b;
  };
  for (std::size_t out = kInputs; out < std::size(files); ++out) {
    if (!named(files[out].path)) continue;
    for (std::size_t other = 0; other < out; ++other) {
      if (!named(files[other].path) || !same(files[out].path, files[other].path)) continue;
      error = std::string(files[out].option) + ": " + in_quotes(files[out].path) + " is " +
              files[other].role + " (" + files[other].option + "), which it would overwrite";
      return false;
    }
  }
  return true;
}

int run(const Options& given, const char* program) {
  std::string error;
  KeyScript script;
  if (!given.keys.empty() && !read_key_script(given.keys, "--keys", "keys", script, error)) {
    // else a read cut short by the signal
    if (!plat::end_signals::caught()) std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return kBadInput;
  }
  return run(given, std::move(script), program);
}

int run(const Options& given, KeyScript script, const char* program) {
  const auto report = [program](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  };
  std::string error;
  std::uint64_t start_tick = 0;
  if (!given.from_state.empty()) {
    KeyScript state;
    const std::string name = in_quotes(given.from_state);
    if (!read_key_script(given.from_state, "--from-state", "--from-state " + name, state, error) ||
        !continue_state(state, name, script, error)) {
      if (!plat::end_signals::caught()) report(error);
      return kBadInput;
    }
    start_tick = *state.end;
  }
  // The command line's seed and mode count only without a save state.
  Options options = apply_replay_lines(given, script);
  if (!options.save_state.empty() && options.save_tick > options.frames) {
    report("--save-state: tick " + std::to_string(options.save_tick) + " is after the run's last tick " +
           std::to_string(options.frames));
    return kBadInput;
  }
  // The shot folder is made only when there will be shots in it.
  if (!options.shots.empty() && !make_folder(options.out, error)) {
    report(error);
    return kBadInput;
  }
  if (!files_apart(options, error)) {
    report(error);
    return kBadInput;
  }
  // The trace file appears under its name only once the run is over and
  // every line is written.
  plat::AtomicFile trace_file;
  std::FILE* trace = nullptr;
  std::string trace_name;
  if (options.trace == "-") {
    plat::os::set_binary(stdout);
    trace = stdout;
    trace_name = "standard output";
  } else if (!options.trace.empty()) {
    trace_name = in_quotes(options.trace);
    if (!trace_file.open(options.trace, error)) {
      // Opening a FIFO waits for its reader: a signal then ends the wait.
      if (!plat::end_signals::caught()) report("--trace: " + error);
      return kBadInput;
    }
    trace = trace_file.get();
    g_trace_file = &trace_file;
    plat::end_signals::set_last_words(discard_trace_now);
  }

  // The video file is started before the run: a name that cannot be
  // written, or an encoder this system lacks, is bad input.
  std::unique_ptr<plat::VideoWriter> writer;
  if (!options.video.path.empty()) {
    plat::VideoSettings settings;
    settings.width = options.width;
    settings.height = options.height;
    settings.scale = options.video.scale;
    settings.four_by_three = options.video.four_by_three && options.height != options.width * 3 / 4;
    settings.lossless = options.video.lossless;
    settings.threads = options.video.threads;
    writer = plat::open_video(options.video.path, settings, error);
    if (!writer) {
      report("--video: " + error);
      return kBadInput;
    }
  }
  VideoCapture video(options.video, writer.get());
  video.set_start_tick(start_tick);
  ProgressLine progress(options.progress, writer != nullptr, options.frames);

  Driver driver(options, std::move(script.keys), trace, trace_name, writer ? &video : nullptr, &progress);
  driver.set_start_tick(start_tick);
  plat::HeadlessBackend backend(options.width, options.height, options.seed, writer ? &video : nullptr);
  video.set_clock(&backend);
  plat::set_backend(&backend);
  int status = 0;
  if (driver.begin()) {
    try {
      kalvex::main();
    } catch (const plat::RunEnded& e) {
      status = e.status;
    }
  }
  plat::set_backend(nullptr);
  progress.finish();

  plat::end_signals::set_last_words(nullptr);
  g_trace_file = nullptr;
  if (plat::end_signals::caught()) {
    // Stopped by a signal: the trace and video of a run cut short are not
    // kept, and no temporary file is left behind; the caller ends by the
    // signal.
    trace_file.discard();
    if (writer) writer->discard();
    return status;
  }
  if (!driver.finish()) {
    report(driver.error());
    status = kWriteFailed;
  }
  if (writer) {
    if (status == kWriteFailed || !video.flush() || !writer->finish(error)) {
      if (video.failed()) error = video.error();
      if (status != kWriteFailed) report("--video: " + error);
      writer->discard();
      status = kWriteFailed;
    }
  }
  if (trace_file.get()) {
    if (driver.trace_failed()) {
      trace_file.discard();
    } else if (!trace_file.commit(error)) {
      report("--trace: " + error);
      status = kWriteFailed;
    }
  }
  return status;
}

}  // namespace kalvex::runner
