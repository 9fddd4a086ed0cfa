#include "tools/runner/driver.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "game/state.h"
#include "platform/atomic_file.h"
#include "platform/backend.h"
#include "platform/headless_backend.h"
#include "platform/keyboard.h"
#include "platform/png.h"
#include "tools/runner/trace_line.h"
#include "platform/text_util.h"

namespace kalvex::runner {

using plat::in_quotes;

namespace {

constexpr std::size_t kTraceBufferBytes = 1 << 16;
// The largest key script read: a script is a few bytes a key, so this is
// far beyond any real game, and an endless pipe is refused, not swallowed.
constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;

std::string shot_path(const std::string& dir, std::uint64_t frame) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

Driver::Driver(const Options& options, std::vector<KeyEvent> script, std::FILE* trace, std::string trace_name)
    : options_(options), script_(std::move(script)), trace_(trace), trace_name_(std::move(trace_name)) {
  if (trace_) buffer_.reserve(kTraceBufferBytes + 8192);
}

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
  if (tick >= options_.frames) throw plat::RunEnded{0};
}

void Driver::fail(std::string message) {
  error_ = std::move(message);
  throw plat::RunEnded{kWriteFailed};
}

bool Driver::flush_trace() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), trace_) != buffer_.size()) {
    error_ = "--trace: cannot write " + trace_name_ + ": " + std::strerror(errno);
    trace_failed_ = true;
    return false;
  }
  buffer_.clear();
  return true;
}

void Driver::on_frame_end(std::uint64_t frame, std::uint64_t tick) {
  if (trace_) {
    append_trace_line(buffer_, frame, tick, options_.trace_stars);
    buffer_ += '\n';
    if (buffer_.size() >= kTraceBufferBytes && !flush_trace()) throw plat::RunEnded{kWriteFailed};
  }
  if (is_shot(options_.shots, frame)) {
    std::string err;
    if (!plat::write_png(shot_path(options_.out, frame), plat::screen(), err)) {
      fail("shot of frame " + std::to_string(frame) + ": " + err);
    }
  }
}

bool Driver::finish() {
  if (trace_ && !trace_failed_) {
    if (!flush_trace()) {
      trace_failed_ = true;
    } else if (std::fflush(trace_) != 0 || std::ferror(trace_)) {
      error_ = "--trace: cannot write " + trace_name_ + ": " + std::strerror(errno ? errno : EIO);
      trace_failed_ = true;
    }
  }
  return error_.empty();
}

namespace {

void report(const std::string& message) { std::fprintf(stderr, "kalvex-headless: %s\n", message.c_str()); }

// Reads all of `f`, refusing more than kMaxScriptBytes. Returns false with
// errno set when reading failed, or with `too_long` set.
bool read_all(std::FILE* f, std::string& text, bool& too_long) {
  char buf[1 << 14];
  std::size_t n;
  too_long = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (text.size() + n > kMaxScriptBytes) {
      too_long = true;
      return false;
    }
    text.append(buf, n);
  }
  return !std::ferror(f);
}

bool load_script(const std::string& path, KeyScript& script, std::string& error) {
  if (path.empty()) return true;
  std::string text;
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : in_quotes(path);
  std::FILE* f = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "--keys: cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  bool too_long = false;
  const bool ok = read_all(f, text, too_long);
  const int read_errno = errno;
  if (!from_stdin) std::fclose(f);
  if (too_long) {
    error = "--keys: " + name + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
    return false;
  }
  if (!ok) {
    error = "--keys: cannot read " + name + ": " + std::strerror(read_errno);
    return false;
  }
  return parse_key_script(text, script, error);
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

int run(const Options& given) {
  std::string error;
  KeyScript script;
  if (!load_script(given.keys, script, error)) {
    report(error);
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
