#include "tools/runner/driver.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "game/state.h"
#include "platform/os/atomic_file.h"
#include "platform/os/end_signals.h"
#include "platform/os/png.h"
#include "platform/os/text_util.h"
#include "platform/seam/backend.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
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

Driver::Driver(const Options& options, std::vector<KeyEvent> script, std::FILE* trace, std::string trace_name)
    : options_(options),
      script_(std::move(script)),
      trace_(trace, std::move(trace_name), options.trace_stars) {}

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

void Driver::on_tick(std::uint64_t tick) {
  // SIGINT, SIGTERM or SIGHUP (when the program catches them) end the run
  // here, so that it can tidy up before it ends by the signal.
  if (tick >= options_.frames || plat::end_signals::caught()) throw plat::RunEnded{0};
}

void Driver::fail(std::string message) {
  error_ = std::move(message);
  throw plat::RunEnded{kWriteFailed};
}

void Driver::on_frame_end(std::uint64_t frame, std::uint64_t tick) {
  if (!trace_.add(frame, tick)) fail(trace_.error());
  if (is_shot(options_.shots, frame)) {
    std::string err;
    if (!plat::write_png(shot_path(options_.out, frame), plat::screen(), err)) {
      fail("shot of frame " + std::to_string(frame) + ": " + err);
    }
  }
}

bool Driver::finish() {
  if (!trace_.failed() && !trace_.flush() && error_.empty()) error_ = trace_.error();
  return error_.empty();
}

namespace {

void report(const std::string& message) { std::fprintf(stderr, "kalvex-headless: %s\n", message.c_str()); }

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

int run(const Options& given) {
  std::string error;
  KeyScript script;
  if (!given.keys.empty() && !read_key_script(given.keys, "--keys", "keys", script, error)) {
    if (!plat::end_signals::caught()) report(error);  // else a read cut short by the signal
    return kBadInput;
  }
  Options options = apply_replay_lines(given, script);
  // The shot folder is made only when there will be shots in it.
  if (!options.shots.empty() && !make_folder(options.out, error)) {
    report(error);
    return kBadInput;
  }
  // The trace file appears under its name only once the run is over and
  // every line is written.
  plat::AtomicFile trace_file;
  std::FILE* trace = nullptr;
  std::string trace_name;
  if (options.trace == "-") {
    trace = stdout;
    trace_name = "standard output";
  } else if (!options.trace.empty()) {
    trace_name = in_quotes(options.trace);
    if (!trace_file.open(options.trace, error)) {
      report("--trace: " + error);
      return kBadInput;
    }
    trace = trace_file.get();
  }

  Driver driver(options, std::move(script.keys), trace, trace_name);
  plat::HeadlessBackend backend(options.width, options.height, options.seed, nullptr);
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

  if (plat::end_signals::caught()) {
    // Stopped by a signal: the trace of a run cut short is not kept, and no
    // temporary file is left behind; the caller ends by the signal.
    trace_file.discard();
    return status;
  }
  if (!driver.finish()) {
    report(driver.error());
    status = kWriteFailed;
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
