#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/seam/gamepad.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/ticker.h"
#include "platform/seam/wait_schedule.h"
#include "platform/web/gamepad.h"
#include "platform/web/keymap.h"

// The page's side (index.html gives each game its Module.page). JavaScript, not
// C++: kept out of the formatter.
// clang-format off
EM_JS(void, kx_open, (int w, int h), { Module.page.open(w, h); });
EM_JS(void, kx_present, (const std::uint8_t* rgba, int w, int y0, int y1),
      { Module.page.present(HEAPU8, rgba, w, y0, y1); });
EM_JS(void, kx_close, (), { Module.page.close(); });
EM_JS(double, kx_seed, (), { return Module.page.seed(); });
EM_JS(void, kx_fullscreen, (), { Module.page.toggleFullscreen(); });
EM_JS(void, kx_screenshot, (), { Module.page.screenshot(); });
EM_JS(void, kx_notice, (const char* text), { Module.page.notice(UTF8ToString(text)); });
// 0 while the game runs, 1 while the page is paused (hidden or without the
// focus), 2 once a newer game has replaced this one.
EM_JS(int, kx_page_state, (), { return Module.page.stopped ? 2 : Module.page.paused() ? 1 : 0; });
// The next key event into out[0..3] (kind: 1 down, 2 up, 3 all released;
// key id; modifier bits; 0) and *t (its time), its key value into key.
EM_JS(int, kx_next_event, (int* out, double* t, char* key, int cap), {
  var e = Module.page.nextEvent();
  if (!e) return 0;
  HEAP32[out >> 2] = e.kind;
  HEAP32[(out >> 2) + 1] = e.id;
  HEAP32[(out >> 2) + 2] = e.mods;
  HEAPF64[t >> 3] = e.t;
  stringToUTF8(e.key, key, cap);
  return 1;
});
// clang-format on

namespace kalvex::plat {
namespace {

// How long one idle poll of a busy wait sleeps.
constexpr int kIdleSleepMs = 5;
// Shortest time between two pictures while busy-waiting (60 a second).
constexpr double kMinPresentGapMs = 1000.0 / 60;
// Longest stretch without giving control back to the browser.
constexpr double kMaxBusyMs = 50;
// How often a paused page looks whether it may go on.
constexpr int kPausedPollMs = 50;

class WebBackend final : public Backend {
 public:
  WebBackend(int width, int height, bool fast) : width_(width), height_(height), fast_(fast) {
    pads_.on_port_action([](Action a) {
      if (a == Action::kFullscreen) kx_fullscreen();
      if (a == Action::kScreenshot) kx_screenshot();
    });
    pads_.on_connection([this](bool on, const std::string& name) {
      show_message((on ? "Controller connected: " : "Controller disconnected: ") + name);
    });
  }

  void show_message(std::string_view text) override { kx_notice(std::string(text).c_str()); }

  bool open(int& width, int& height, std::string&) override {
    width = width_;
    height = height_;
    rgba_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
    for (std::size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
    shown_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
    for (std::size_t i = 0; i < lut_.size(); ++i) {
      const std::uint32_t rgb = kPalette[i];
      // Canvas pixels are R, G, B, A in memory order.
      lut_[i] = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u;
    }
    kx_open(width_, height_);
    last_yield_ms_ = now_ms();
    repaint_ = true;
    return true;
  }
  void close() override { kx_close(); }

  void poll() override {
    pump();
    // A loop that polls and finds keys never waits: give the browser its
    // turn now and then all the same.
    if (now_ms() - last_yield_ms_ > kMaxBusyMs) sleep_ms(0);
  }

  void polled(bool, bool idle) override {
    if (!idle) return;
    hold_while_paused();
    if (screen().dirty && now_ms() - last_present_ms_ >= kMinPresentGapMs) present();
    if (fast_) {
      yield_now_and_then();
    } else {
      sleep_ms(kIdleSleepMs);
    }
    pump();
  }

  void wait(unsigned ms) override {
    const std::int64_t deadline_us = schedule_.delay_deadline(std::llround(now_ms() * 1000), ms);
    present();
    sleep_until(static_cast<double>(deadline_us) / 1000);
  }

  void retrace() override {
    const double t = now_ms();
    sleep_until(t + static_cast<double>(until_retrace_us(static_cast<std::int64_t>(t * 1000))) / 1000);
    present();
  }

  // ?seed=N in the page's address, else the low 16 bits of the time in
  // seconds, as the window does.
  std::uint32_t seed() override {
    const double s = kx_seed();
    if (s >= 0) return static_cast<std::uint32_t>(s);
    return static_cast<std::uint32_t>(std::time(nullptr)) & 0xFFFFu;
  }

  double now_ms() const override { return emscripten_get_now(); }

 private:
  void sleep_ms(int ms) {
    emscripten_sleep(static_cast<unsigned>(ms));
    last_yield_ms_ = now_ms();
    if (kx_page_state() == 2) throw RunEnded{0};
  }

  // The port's own pause: while the page is hidden or without the focus the
  // game's clock stands still, here, inside a wait or a busy poll of the
  // game. No tick is counted and no key enters (what was held is let go), so
  // the game, its trace and its recording go on afterwards as if the pause
  // had not been. Returns how long it stood still, in milliseconds.
  double hold_while_paused() {
    if (kx_page_state() != 1) return 0;
    const double from = now_ms();
    ticker().release_all(from);
    pads_.release_all(from);
    present();
    while (kx_page_state() == 1) sleep_ms(kPausedPollMs);
    return now_ms() - from;
  }

  // At full speed: gives the browser its turn (a timer of 0, which browsers
  // stretch to a few milliseconds) only every few frames' worth of time.
  void yield_now_and_then() {
    if (now_ms() - last_yield_ms_ > kMaxBusyMs / 4) sleep_ms(0);
  }

  // Sleeps in the browser's event loop until the deadline: the timer fires
  // a little late rather than early, so it is asked for the whole
  // milliseconds left, and what remains below one is not slept.
  void sleep_until(double deadline_ms) {
    if (fast_) {
      hold_while_paused();
      yield_now_and_then();
      pump();
      return;
    }
    for (;;) {
      // A pause of the page moves the deadline on by its length.
      deadline_ms += hold_while_paused();
      const double left = deadline_ms - now_ms();
      if (left < 1) break;
      sleep_ms(static_cast<int>(left));
      pump();
    }
    schedule_.reached(std::llround(deadline_ms * 1000));
  }

  void pump() {
    pads_.poll(now_ms());
    int ev[4];
    double t = 0;
    char key[32];
    while (kx_next_event(ev, &t, key, sizeof key) != 0) {
      const int kind = ev[0];
      const int id = ev[1];
      if (kind == 3) {
        ticker().release_all(t);
        pads_.release_all(t);
        continue;
      }
      if (kind == 2) {
        ticker().key_up(id, t);
        continue;
      }
      const web::Modifiers mods{(ev[2] & 1) != 0, (ev[2] & 2) != 0, (ev[2] & 4) != 0, (ev[2] & 8) != 0};
      const web::KeyResult r = web::map_key(key, mods);
      if (r.action == web::KeyAction::kScreenshot) {
        // Never a key of the game: it neither enters the buffer nor takes
        // over the repeat, so it cannot end a pause.
        kx_screenshot();
        continue;
      }
      std::optional<Keystroke> stroke;
      if (r.action == web::KeyAction::kStroke) stroke = r.stroke;
      // Every key going down takes over the repeat, as on a PC keyboard.
      ticker().key_down(id, stroke, t);
      if (r.action == web::KeyAction::kToggleFullscreen) kx_fullscreen();
    }
  }

  // Converts the pixels that changed since the last picture and sends the
  // rows that hold them to the canvas.
  void present() {
    Surface& s = screen();
    if (!s.dirty && !repaint_) return;
    s.dirty = false;
    last_present_ms_ = now_ms();
    int y0 = height_, y1 = -1;
    const auto w = static_cast<std::size_t>(width_);
    auto* out = reinterpret_cast<std::uint32_t*>(rgba_.data());
    for (int y = 0; y < height_ && y < s.height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * w;
      bool changed = repaint_;
      for (std::size_t x = 0; x < w && x < static_cast<std::size_t>(s.width); ++x) {
        const std::uint8_t v = s.px[row + x];
        if (v != shown_[row + x] || repaint_) {
          shown_[row + x] = v;
          out[row + x] = lut_[v & 15];
          changed = true;
        }
      }
      if (changed) {
        y0 = std::min(y0, y);
        y1 = y;
      }
    }
    repaint_ = false;
    if (y1 >= y0) kx_present(rgba_.data(), width_, y0, y1 + 1);
  }

  int width_;
  int height_;
  bool fast_;
  std::vector<std::uint8_t> rgba_;
  std::vector<std::uint8_t> shown_;
  std::array<std::uint32_t, 16> lut_{};
  double last_present_ms_ = -1000;
  double last_yield_ms_ = 0;
  WaitSchedule schedule_;
  bool repaint_ = true;
  web::WebPads pads_;
};

}  // namespace

std::unique_ptr<Backend> make_web_backend(int width, int height, bool fast) {
  return std::make_unique<WebBackend>(width, height, fast);
}

}  // namespace kalvex::plat
