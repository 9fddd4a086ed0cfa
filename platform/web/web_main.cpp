// The game on a web page: the entry point of kalvex.js. The page (index.html)
// passes the seed, a replay to play and its speed; the functions marked
// EMSCRIPTEN_KEEPALIVE are what the page calls while the game runs (the
// screenshot, the replay of the game so far, the test hook's trace line, the
// key tables for the page's settings).
// The page calls them directly, not through ccall, which would take a call
// made while the game sleeps for the start of an asynchronous one.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/state.h"
#include "platform/os/png.h"
#include "platform/seam/backend.h"
#include "platform/seam/ticker.h"
#include "platform/web/keymap.h"
#include "platform/web/web_backend.h"
#include "tools/play/recorder.h"
#include "tools/runner/driver.h"
#include "tools/runner/key_script.h"
#include "tools/runner/trace_line.h"

// JavaScript, not C++: kept out of the formatter.
// clang-format off
// The bytes of the replay the page was asked to play (null for a game of the
// player's own, or when there is no memory for them: *length -1) and
// whether to play it at full speed.
EM_JS(char*, kx_replay_text, (int* length), {
  var bytes = Module.page.replayBytes();
  HEAP32[length >> 2] = 0;
  if (bytes == null) return 0;
  var p = _malloc(bytes.length + 1);
  if (!p) {
    HEAP32[length >> 2] = -1;
    return 0;
  }
  HEAPU8.set(bytes, p);
  HEAP32[length >> 2] = bytes.length;
  return p;
});
EM_JS(int, kx_replay_fast, (), { return Module.page.replayFast() ? 1 : 0; });
EM_JS(void, kx_frame_end, (double frame, double tick), { Module.page.frameEnd(frame, tick); });
EM_JS(void, kx_message, (const char* text), { Module.page.message(UTF8ToString(text)); });
// clang-format on

namespace {

constexpr const char* kRecording = "/game.replay";

// Hears every frame end: the page's frame times, and the test hook's trace
// line once asked for. Ends a replay at its end tick.
class PageListener final : public kalvex::plat::TickListener {
 public:
  void on_frame_end(std::uint64_t frame, std::uint64_t tick) override {
    kx_frame_end(static_cast<double>(frame), static_cast<double>(tick));
    if (tracing) {
      trace.clear();
      kalvex::runner::append_trace_line(trace, frame, tick, false);
    }
  }
  void on_tick(std::uint64_t t) override {
    if (end && t >= *end) throw kalvex::plat::RunEnded{0};
  }

  bool tracing = false;
  std::string trace;
  std::optional<std::uint64_t> end;
};

PageListener g_listener;
kalvex::window::Recorder g_recorder;
bool g_recording = false;  // the game is being recorded to kRecording
bool g_finished = false;   // ... and the recording is complete
std::string g_replay;      // what kalvex_replay() returned last

}  // namespace

extern "C" {

// Starts keeping the trace line of each frame end for kalvex_last_trace().
EMSCRIPTEN_KEEPALIVE void kalvex_trace_enable() { g_listener.tracing = true; }

// The trace line of the last frame end since kalvex_trace_enable(), as
// kalvex-headless --trace writes it ("" before the first).
EMSCRIPTEN_KEEPALIVE const char* kalvex_last_trace() { return g_listener.trace.c_str(); }

// Writes the screen as a palette PNG to /shot.png in the page's memory file
// system. Returns 1 when written.
EMSCRIPTEN_KEEPALIVE int kalvex_shot() {
  std::string error;
  if (kalvex::plat::write_png("/shot.png", kalvex::plat::screen(), error)) return 1;
  kx_message(error.c_str());
  return 0;
}

// The replay file of the game so far: the recording, ended at the current
// tick while the game goes on. "" when nothing is recorded (a replay plays).
EMSCRIPTEN_KEEPALIVE const char* kalvex_replay() {
  g_replay.clear();
  if (!g_recording) return g_replay.c_str();
  if (std::FILE* f = std::fopen(kRecording, "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) g_replay.append(buf, n);
    std::fclose(f);
  }
  if (!g_finished) g_replay += "end " + std::to_string(kalvex::plat::ticker().tick()) + "\n";
  return g_replay.c_str();
}

// The game keys the page lets the player move, with their labels and the
// keys they are typed with by default, and the keys the page keeps from the
// browser: platform/web/keymap.h's page_keys_json().
EMSCRIPTEN_KEEPALIVE const char* kalvex_page_keys() {
  static const std::string keys = kalvex::plat::web::page_keys_json();
  return keys.c_str();
}

}  // extern "C"

int main() {
  using namespace kalvex;
  // The runtime starts with a file mode mask of 0777, which would leave the
  // files written here (the screenshot, the recording) unreadable to the page.
  ::umask(022);
  runner::KeyScript replay;
  bool replaying = false, fast = false;
  int length = 0;
  char* text = kx_replay_text(&length);
  if (text != nullptr || length < 0) {
    // The native programs' limits and errors: the text is read with its
    // length, so a NUL byte in it is refused as there, not an early end.
    std::string error;
    bool ok = false;
    if (length < 0) {
      error = "replay: not enough memory to read it";
    } else if (static_cast<std::size_t>(length) > runner::kMaxScriptBytes) {
      error = "replay: the file is larger than 64 MiB";
    } else {
      try {
        ok = runner::parse_key_script(std::string_view(text, static_cast<std::size_t>(length)), replay, error,
                                      "replay");
      } catch (const std::bad_alloc&) {
        error = "replay: not enough memory to read it";
      }
    }
    std::free(text);
    if (!ok) {
      kx_message(error.c_str());
      return runner::kBadInput;
    }
    replaying = true;
    fast = kx_replay_fast() != 0;
  }
  const runner::ScreenMode mode = replay.mode.value_or(runner::ScreenMode::kVga);
  const int height = runner::screen_height(mode);
  auto backend = plat::make_web_backend(640, height, fast);
  const std::uint32_t seed = replay.seed ? *replay.seed : backend->seed();

  plat::Ticker& t = plat::ticker();
  t.reset();
  if (replaying) {
    t.set_script(std::move(replay.keys));
    t.set_live_keys(false);
    t.set_scripted_keys_end_idle_ticks(true);
    g_listener.end = replay.end;
  } else {
    std::string error;
    g_recording = g_recorder.open(kRecording, true, seed, mode, error);
    if (!g_recording) kx_message(error.c_str());
  }
  t.add_listener(&g_listener);
  if (g_recording) t.add_listener(&g_recorder);
  plat::set_fixed_seed(seed);
  plat::set_backend(backend.get());

  int status = 0;
  try {
    t.start();
    kalvex::main();
  } catch (const plat::RunEnded& e) {
    status = e.status;
  }
  backend->close();
  if (g_recording) {
    std::string error;
    g_finished = g_recorder.finish(t.tick(), error);
    if (!g_finished) kx_message(error.c_str());
  }
  return status;
}
