// The game on a web page: the entry point of kalvex.js. The page (index.html)
// passes the seed, a replay to play and its speed; the functions marked
// EMSCRIPTEN_KEEPALIVE are what the page calls while the game runs (the
// screenshot, the replay of the game so far, the test hook's trace line).
// The page calls them directly, not through ccall, which would take a call
// made while the game sleeps for the start of an asynchronous one.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/state.h"
#include "platform/backend.h"
#include "platform/png.h"
#include "platform/ticker.h"
#include "platform/web/web_backend.h"
#include "tools/runner/key_script.h"
#include "tools/runner/trace_line.h"

// The replay the page was asked to play ("" for a game of the player's own)
// and whether to play it at full speed.
EM_JS(char*, kx_replay_text, (), {
  var text = kalvexPage.replayText();
  if (text === null) return 0;
  var n = lengthBytesUTF8(text) + 1;
  var p = _malloc(n);
  stringToUTF8(text, p, n);
  return p;
});
EM_JS(int, kx_replay_fast, (), { return kalvexPage.replayFast() ? 1 : 0; });
EM_JS(void, kx_frame_end, (double frame, double tick), { kalvexPage.frameEnd(frame, tick); });
EM_JS(void, kx_message, (const char* text), { kalvexPage.message(UTF8ToString(text)); });

namespace {

using kalvex::plat::Keystroke;

// Hears every frame end and keystroke: the page's frame times, the test
// hook's trace line (once asked for) and the recording of the game.
class PageListener final : public kalvex::plat::TickListener {
 public:
  void on_frame_end(std::uint64_t frame, std::uint64_t tick) override {
    kx_frame_end(static_cast<double>(frame), static_cast<double>(tick));
    if (tracing) {
      trace.clear();
      kalvex::runner::append_trace_line(trace, frame, tick, false);
    }
  }
  void on_key(std::uint64_t tick, Keystroke key) override { keys.push_back({tick, key}); }
  void on_tick(std::uint64_t t) override {
    tick = t;
    if (end && t >= *end) throw kalvex::plat::RunEnded{0};
  }

  bool tracing = false;
  std::string trace;
  std::vector<kalvex::plat::TimedKey> keys;
  std::uint64_t tick = 0;
  std::optional<std::uint64_t> end;
};

PageListener g_listener;
std::uint32_t g_seed = 0;
std::string g_text;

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

}  // extern "C"

int main() {
  using namespace kalvex;
  bool fast = false;
  std::vector<plat::TimedKey> script;
  if (char* text = kx_replay_text()) {
    std::string error;
    const bool ok = runner::parse_key_script(text, script, error);
    std::free(text);
    if (!ok) {
      kx_message(("replay: " + error).c_str());
      return 2;
    }
    fast = kx_replay_fast() != 0;
  }
  const bool replaying = !script.empty();
  auto backend = plat::make_web_backend(640, 480, fast);
  plat::set_backend(backend.get());
  g_seed = backend->seed();

  plat::Ticker& t = plat::ticker();
  t.reset();
  t.set_live_keys(!replaying);
  t.set_script(std::move(script));
  t.add_listener(&g_listener);
  t.start();
  int status = 0;
  try {
    kalvex::main();
  } catch (const plat::RunEnded& e) {
    status = e.status;
  }
  backend->close();
  return status;
}
