#include "tools/play/session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game/state.h"
#include "platform/os/end_signals.h"
#include "platform/os/system.h"
#include "platform/os/text_util.h"
#include "platform/seam/fast_forward.h"
#include "platform/seam/resume_point.h"
#include "platform/seam/ticker.h"
#include "tools/play/recorder.h"
#include "tools/play/time_control.h"
#include "tools/runner/driver.h"
#include "tools/runner/key_script.h"
#include "tools/runner/trace_writer.h"

namespace kalvex::window {

namespace {

using plat::in_quotes;

void report(const std::string& message) { std::fprintf(stderr, "kalvex: %s\n", message.c_str()); }

// The window's trace: the runner's lines, written out at least once a second
// so that it grows with the game (and a killed game leaves what it traced).
// When the game goes back in time, the lines after the moment gone back to
// are cut off (from a file; a pipe keeps them), so that the trace is that of
// the timeline kept.
class WindowTrace : public plat::TickListener {
 public:
  static constexpr auto kFlushEvery = std::chrono::seconds(1);

  WindowTrace(std::FILE* f, std::string name) : writer_(f, std::move(name), false) {}
  void on_frame_end(std::uint64_t frame, std::uint64_t tick) override {
    if (tick <= keep_until_) return;  // the line is there already
    ends_.push_back({tick, writer_.bytes()});
    bool ok = writer_.add(frame, tick);
    const auto now = std::chrono::steady_clock::now();
    if (ok && now - last_flush_ >= kFlushEvery) {
      ok = writer_.flush();
      last_flush_ = now;
    }
    if (!ok) throw plat::RunEnded{runner::kWriteFailed};
  }
  // Keeps the lines up to tick `tick`; the game runs again from there.
  void keep_to(std::uint64_t tick) {
    std::size_t n = ends_.size();
    while (n > 0 && ends_[n - 1].tick > tick) --n;
    if (n == ends_.size()) {
      keep_until_ = ends_.empty() ? tick : ends_.back().tick;
      return;
    }
    if (!writer_.cut(ends_[n].at, n)) {
      keep_until_ = 0;  // a pipe: the lines of the frames run again follow
      return;
    }
    ends_.resize(n);
    keep_until_ = ends_.empty() ? 0 : ends_.back().tick;
  }
  runner::TraceWriter& writer() { return writer_; }

 private:
  struct LineStart {
    std::uint64_t tick;
    std::uint64_t at;
  };
  runner::TraceWriter writer_;
  std::vector<LineStart> ends_;  // where each line starts
  std::uint64_t keep_until_ = 0;
  std::chrono::steady_clock::time_point last_flush_ = std::chrono::steady_clock::now();
};

// What the program completes when it must end at once (see
// end_signals::set_last_words): set for the length of a run.
struct LastWords {
  Recorder* recorder = nullptr;
  runner::TraceWriter* trace = nullptr;
  std::string trace_path;                  // a regular file, removed when nothing reached it
  std::string recording_lost, trace_lost;  // the messages, made beforehand
};
LastWords g_last;

void say(const std::string& line) noexcept {
  [[maybe_unused]] const long n = plat::os::write_some(2, line.data(), line.size());
}

// Async-signal-safe: plain writes, unlink and the files' own end_now and
// write_out_now.
int complete_files_now(int status) noexcept {
  const bool nothing_shown = plat::ticker().frame() == 0;
  bool ok = true;
  if (g_last.recorder != nullptr && !g_last.recorder->end_now(nothing_shown)) {
    say(g_last.recording_lost);
    ok = false;
  }
  if (g_last.trace != nullptr) {
    if (!g_last.trace->write_out_now()) {
      say(g_last.trace_lost);
      ok = false;
    } else if (nothing_shown && !g_last.trace_path.empty()) {
      // Nothing was traced: no empty file is left behind.
      const plat::os::FileId id = plat::os::file_id(g_last.trace->fd());
      if (id.regular && id.size == 0) plat::os::remove_file(g_last.trace_path);
    }
  }
  return ok ? status : runner::kWriteFailed;
}

// Whether `a` and `b` are one file: refused, as the trace would overwrite or
// mix into the other.
bool one_file(const std::string& trace, const std::string& other) {
  return !trace.empty() && trace != "-" && !other.empty() && plat::os::same_file(trace, other);
}

// Opens the trace: standard output for "-", else the file, written in place.
bool open_trace(const std::string& path, std::FILE*& f, std::string& name, std::string& error) {
  if (path == "-") {
    plat::os::set_binary(stdout);
    f = stdout;
    name = "standard output";
    return true;
  }
  name = in_quotes(path);
  f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "--trace: cannot create " + name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

int export_replay(const Options& options) {
  std::string error;
  runner::KeyScript replay;
  if (!runner::read_key_script(options.replay, "--replay", "--replay " + in_quotes(options.replay), replay,
                               error)) {
    report(error);
    return runner::kBadInput;
  }
  runner::Options run;
  if (options.seed) {
    run.seed = *options.seed;
    run.seed_given = true;
  }
  run.trace = options.trace;
  run.video = options.video;
  run.progress = options.progress;
  return runner::run(run, std::move(replay), "kalvex");
}

int play(const Options& options, plat::Backend& backend, plat::TickListener* extra) {
  std::string error;
  runner::KeyScript replay;
  if (!options.replay.empty()) {
    if (!runner::read_key_script(options.replay, "--replay", "--replay " + in_quotes(options.replay), replay,
                                 error)) {
      report(error);
      return runner::kBadInput;
    }
  }
  // The command line's mode beats a recording's, as in the runner; the
  // recording's beats the settings'.
  const runner::ScreenMode mode = options.mode ? *options.mode : replay.mode.value_or(options.default_mode);
  if (!backend.set_screen_size(640, runner::screen_height(mode))) {
    report(std::string("the display cannot show the ") + runner::mode_name(mode) + " screen");
    return runner::kBadInput;
  }
  const std::uint32_t seed = options.seed ? *options.seed : replay.seed ? *replay.seed : backend.seed();

  if (one_file(options.trace, options.replay)) {
    report("--trace: " + in_quotes(options.trace) + " is the replay file, which it would overwrite");
    return runner::kBadInput;
  }
  if (one_file(options.trace, options.record)) {
    report("--trace: " + in_quotes(options.trace) + " is the recording's file (--record)");
    return runner::kBadInput;
  }
  Recorder recorder;
  if (options.speed != 1.0 && options.replay.empty()) {
    char note[64];
    std::snprintf(note, sizeof note, "played at speed %g", options.speed);
    recorder.set_note(note);
  }
  if (!options.record.empty() && !recorder.open(options.record, options.force, seed, mode, error)) {
    report(error);
    return runner::kBadInput;
  }
  // The recording's file exists now: a trace name that leads to it, by
  // another name or a link, is that file too.
  if (one_file(options.trace, options.record)) {
    report("--trace: " + in_quotes(options.trace) + " is the recording's file (--record)");
    recorder.discard();
    return runner::kBadInput;
  }
  std::FILE* trace_file = nullptr;
  std::string trace_name;
  if (!options.trace.empty() && !open_trace(options.trace, trace_file, trace_name, error)) {
    report(error);
    recorder.discard();
    return runner::kBadInput;
  }

  WindowTrace trace(trace_file, trace_name);
  trace.writer().cut_back_on_failure();
  g_last = {};
  if (recorder.is_open()) {
    g_last.recorder = &recorder;
    g_last.recording_lost = "kalvex: --record: " + in_quotes(options.record) +
                            " is incomplete: the program had to end before its end line was written\n";
  }
  if (trace_file) {
    g_last.trace = &trace.writer();
    if (trace_file != stdout) g_last.trace_path = options.trace;
    g_last.trace_lost = "kalvex: --trace: " + trace_name +
                        " is incomplete: the program had to end before its last lines were written\n";
  }
  plat::end_signals::set_last_words(complete_files_now);
  plat::FastForward fast(backend);
  TimeControl::Setup setup;
  setup.seed = seed;
  setup.replaying = !options.replay.empty();
  setup.replay = replay.keys;
  setup.replay_end = replay.end.value_or(UINT64_MAX);
  setup.speed = options.speed;
  setup.saves_dir = plat::os::saves_dir();
  setup.mode = mode;
  TimeControl control(fast, setup);
  fast.set_port_controls(&control);
  fast.on_rest([&control] { control.at_rest(); });
  fast.set_replaying(setup.replaying);
  fast.set_speed(setup.replaying ? 1.0 : options.speed);

  plat::Ticker& ticker = plat::ticker();
  ticker.reset();
  ticker.set_script(std::move(replay.keys));
  ticker.set_live_keys(!setup.replaying);
  if (setup.replaying) ticker.set_scripted_keys_end_idle_ticks(true);
  if (trace_file) ticker.add_listener(&trace);
  if (recorder.is_open()) ticker.add_listener(&recorder);
  if (extra) ticker.add_listener(extra);
  // Last: it takes snapshots once every other listener has heard the tick.
  ticker.add_listener(&control);
  plat::set_fixed_seed(seed);
  plat::set_backend(&fast);

  int status = 0;
  const Snapshot* from = nullptr;
  std::optional<std::uint64_t> jump;
  for (bool first = true;; first = false) {
    try {
      if (first) ticker.start();
      if (jump) {
        // The game runs again to the tick gone to, from a snapshot or from
        // its start, on the timeline kept.
        trace.keep_to(control.agreed());
        if (extra) extra->on_back_to(control.agreed());
        recorder.rewrite(control.seed(), control.kept(), *jump);
        plat::set_fixed_seed(control.seed());
        from = control.prepare(*jump);
        jump.reset();
        if (from == nullptr) ticker.start();
      }
      // One call, always from here: a snapshot resumes the run it was
      // taken in at the same place of the stack.
      plat::run_resumable(&kalvex::main, from ? &from->where() : nullptr);
      break;
    } catch (const plat::RunEnded& e) {
      status = e.status;
      break;
    } catch (const Jump& j) {
      jump = j.tick;
    }
  }
  plat::set_backend(&backend);
  backend.close();
  plat::end_signals::set_last_words(nullptr);
  g_last = {};
  const std::uint64_t end_tick = ticker.tick();
  const bool window_never_opened = status == 1 && ticker.frame() == 0;
  ticker.reset();
  plat::set_backend(nullptr);
  plat::set_fixed_seed(std::nullopt);

  // Every file is completed, whatever else failed; each failure is told.
  std::vector<std::string> failures;
  if (trace_file) {
    runner::TraceWriter& w = trace.writer();
    if (!w.failed()) w.flush();
    if (trace_file != stdout && std::fclose(trace_file) != 0 && !w.failed()) {
      failures.push_back("--trace: cannot write " + trace_name + ": " + std::strerror(errno));
    }
    // A trace that holds nothing (the disk was full from the start, or the
    // window never opened) is not left behind as an empty file.
    const plat::os::FileId id = plat::os::file_id(options.trace);
    if (trace_file != stdout && w.bytes_written() == 0 && (w.failed() || window_never_opened) && id.regular &&
        id.size == 0) {
      plat::os::remove_file(options.trace);
    }
    if (w.failed()) failures.push_back(w.error());
  }
  if (window_never_opened) {
    recorder.discard();
  } else if (!recorder.finish(end_tick, error)) {
    failures.push_back(error);
  }
  for (const std::string& f : failures) report(f);
  if (!failures.empty() && status == 0) status = runner::kWriteFailed;
  return status;
}

}  // namespace kalvex::window
