// The windowed backend over SDL2.
//
// The picture is converted from palette indices to window pixels by the
// backend itself and scaled (nearest neighbour) straight into the window's
// own surface; only the pixels that changed since the last picture are
// converted, and only small rectangles around them are sent to the display.
// Without a GPU this costs well under 1 % of a core at play, where an OpenGL
// SDL_Renderer runs on a multi-threaded software rasteriser and costs over
// ten times as much.
//
// Waits end at their deadline on the monotonic clock: the backend waits for
// events until shortly before it, then sleeps to the deadline itself. A delay
// that follows a wait closely counts from that wait's deadline, not from when
// it was called, so neither a late wake nor the frame's own work carries
// into the next frame: a run of 40 ms frames keeps to 40 ms. KALVEX_FRAME_LOG=FILE writes the
// time of every picture and of every wait's end to FILE.
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/end_signals.h"
#include "platform/os/screenshot.h"
#include "platform/os/system.h"
#include "platform/os/text_util.h"
#include "platform/sdl/gamepad.h"
#include "platform/sdl/sdl_detail.h"
#include "platform/seam/headless_backend.h"
#include "platform/seam/ticker.h"
#include "platform/seam/wait_schedule.h"

namespace kalvex::plat {
namespace {

using sdl::KeyAction;

// How long one idle poll may sleep; a key or any other event wakes it sooner.
// The first polls of a busy wait sleep briefly, then, once it has lasted
// kIdleSettleMs (a pause, not a moment), longer: nothing else can change the
// picture there.
constexpr int kIdleSleepMs = 5;
constexpr int kIdleLongSleepMs = 50;
constexpr double kIdleSettleMs = 500;
// A wait for events ends this long before a wait's deadline: SDL's wait has
// whole milliseconds and wakes up to a millisecond late, the last stretch is
// slept to the deadline itself.
constexpr std::int64_t kEventWaitMarginUs = 2000;
// Shortest time between two pictures while busy-waiting (60 a second).
constexpr std::int64_t kMinPresentGapUs = 1000000 / 60;
// Longest single sleep inside a wait, so that a signal is noticed promptly
// even when another thread takes it; a 40 ms frame's wait is then one wait
// for events and the last stretch.
constexpr std::int64_t kWaitSliceUs = 50000;
// While a game controller is open, SDL's own wait for an event polls every
// millisecond; the backend sleeps this long between looks instead.
constexpr int kPadSleepMs = 4;

// How long after SIGINT, SIGTERM or SIGHUP the game may take to end cleanly
// before the watchdog ends it (a display server that does not answer).
constexpr unsigned kSignalGraceMs = 500;

// How long an on-screen message shows.
constexpr std::int64_t kMessageUs = 2000000;

void quiet_log(void*, int, SDL_LogPriority, const char*) {}

// Sends the process's standard error to the null device while it lives, so
// that chatter of the libraries under SDL never reaches the terminal.
class QuietStderr {
 public:
  QuietStderr() : saved_(os::mute_stderr()) {}
  ~QuietStderr() { os::restore_stderr(saved_); }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// Video drivers that run without showing anything.
bool shows_nothing(const char* driver) {
  if (driver == nullptr) return true;
  for (const char* name : {"offscreen", "dummy", "evdev"}) {
    if (SDL_strcasecmp(driver, name) == 0) return true;
  }
  return false;
}

// Why no display could be opened, naming the display the environment asked
// for when there is one.
std::string no_display_reason() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool has_x11 = x11 != nullptr && *x11 != '\0';
  const bool has_wayland = wayland != nullptr && *wayland != '\0';
  if (has_x11 && has_wayland) {
    return "cannot reach the display " + in_quotes(x11) + " named by DISPLAY nor " + in_quotes(wayland) +
           " named by WAYLAND_DISPLAY";
  }
  if (has_x11) return "cannot reach the display " + in_quotes(x11) + " named by DISPLAY";
  if (has_wayland) return "cannot reach the display " + in_quotes(wayland) + " named by WAYLAND_DISPLAY";
  return "no display found (DISPLAY is not set)";
}

class SdlBackend final : public Backend {
 public:
  explicit SdlBackend(WindowSettings settings) : settings_(std::move(settings)) {
    keymap_.set(settings_.bindings);
    gamepads_.set_bindings(settings_.bindings);
    gamepads_.on_port_action([this](Action a) { port_action(a); });
    gamepads_.on_connection([this](bool on, const std::string& name) {
      show_message(std::string(on ? "Controller connected" : "Controller disconnected") +
                   (name.empty() ? "" : ": " + name));
    });
  }
  ~SdlBackend() override { close(); }
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool open(int& width, int& height, std::string& error) override;
  bool set_screen_size(int width, int height) override {
    if (width != 640 || (height != 480 && height != 350)) return false;
    width_ = width;
    height_ = height;
    return true;
  }
  void close() override;
  void poll() override;
  void polled(bool found, bool idle) override;
  void wait(unsigned ms) override;
  void retrace() override;
  // The low 16 bits of the time in seconds.
  std::uint32_t seed() override { return static_cast<std::uint32_t>(std::time(nullptr)) & 0xFFFFu; }
  double now_ms() const override { return static_cast<double>(now_us()) / 1000.0; }
  void show_message(std::string_view text) override;
  void set_port_controls(PortControls* c) override { controls_ = c; }
  void set_replaying(bool on) override { keymap_.set_replaying(on); }
  void set_speed(double f) override;
  void rest(unsigned ms) override;

 private:
  // The shape the picture is shown at: 4:3, whatever the screen's size.
  static constexpr int kShapeW = 640;
  static constexpr int kShapeH = 480;

  // Real time since the window opened.
  std::int64_t real_us() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch_)
        .count();
  }
  // The game's clock: real time at the speed asked for.
  std::int64_t now_us() const {
    return clock_base_us_ +
           static_cast<std::int64_t>(static_cast<double>(real_us() - real_base_us_) * speed_);
  }
  // When the game's clock shows t, in real time.
  std::int64_t to_real_us(std::int64_t t) const {
    return real_base_us_ + static_cast<std::int64_t>(static_cast<double>(t - clock_base_us_) / speed_);
  }

  void install_signals();
  void restore_signals();
  void shut_down();
  void end_if_asked() const {
    if (quit_ || end_signals::caught() || sdl::x11_failed()) throw RunEnded{0};
  }

  void handle(const SDL_Event& ev);
  void pump();
  // When an event was made, on the clock of now_ms().
  double event_ms(Uint32 timestamp) const;
  void sleep_until(std::int64_t deadline_us);
  void toggle_fullscreen();
  // Where the window opens: the remembered place, or by the scale.
  WindowPlace first_place() const;
  // Keeps the window's place while it is out of fullscreen.
  void remember_windowed() {
    if (window_ == nullptr || fullscreen_.on()) return;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  }
  // Waits up to timeout_ms for an event and handles what came. Returns false
  // when nothing did.
  bool wait_event(int timeout_ms);
  void save_screenshot();
  // Does what a port key or button is given to.
  void port_action(Action a);

  // The message has changed, or the one showing is due to go.
  bool message_due() const {
    return message_changed_ || (!message_.empty() && real_us() >= message_until_us_);
  }
  bool needs_present() const { return relayout_ || repaint_ || screen().dirty || message_due(); }
  // Faster than the game's speed, a picture that comes sooner than a
  // display's refresh after the last is skipped (the frames never are); the
  // next one shows what it missed.
  bool skip_picture() const { return speed_ > 1.0 && real_us() - last_present_us_ < kMinPresentGapUs; }
  // Before a picture is drawn: makes the pixels under the message's box, the
  // old one's and the new one's, differ from the picture shown, so that they
  // are drawn again from the screen and the message is drawn over them fresh.
  void uncover_message();
  void present();
  void lay_out();
  // Sleeps to deadline_us on the monotonic clock, whatever comes meanwhile.
  void sleep_exactly(std::int64_t deadline_us) const;
  void open_frame_log();
  void close_frame_log();
  void log_line(const char* fmt, ...) const KALVEX_PRINTF_FORMAT(2, 3);

  WindowSettings settings_;
  bool open_ = false;
  bool signals_installed_ = false;
  SDL_LogOutputFunction old_log_ = nullptr;
  void* old_log_data_ = nullptr;

  int width_ = 640, height_ = 480;  // the game's screen
  SDL_Window* window_ = nullptr;
  SDL_Rect windowed_{};             // the window's place out of fullscreen
  SDL_Surface* target_ = nullptr;   // the window's surface
  SDL_Surface* staging_ = nullptr;  // 32-bit copy when the window is not 32-bit
  sdl::Scaler scaler_;
  std::array<std::uint32_t, 16> lut_{};
  std::vector<std::uint8_t> shown_;  // the indices on the display now
  bool relayout_ = true;             // the window's size or surface changed
  bool repaint_ = true;              // the whole window must be sent again
  sdl::Fullscreen fullscreen_;
  sdl::KeyBindings keymap_;
  sdl::Gamepads gamepads_;

  std::string message_;                // the message showing; empty: none
  std::int64_t message_until_us_ = 0;  // when it goes
  bool message_changed_ = false;       // not yet drawn, or gone but still drawn
  sdl::MessageBox message_box_{};      // where it is drawn now (w 0: nowhere)

  std::vector<sdl::Placement> patches_;  // the rectangles of the last picture
  std::vector<SDL_Rect> rects_;

  std::chrono::steady_clock::time_point epoch_{};
  double speed_ = 1.0;
  std::int64_t clock_base_us_ = 0;  // the game's clock when the speed was last set
  std::int64_t real_base_us_ = 0;   // ... and the real time then
  PortControls* controls_ = nullptr;
  // The port keys held down (by scan code), whose release the controls hear.
  std::vector<std::pair<int, Action>> port_keys_down_;
  std::int64_t last_present_us_ = -kMinPresentGapUs;
  WaitSchedule schedule_;
  double idle_since_ms_ = -1;  // when the busy wait began; -1: none
  bool quit_ = false;
  std::FILE* frame_log_ = nullptr;
  long old_timers_ = -1;  // what begin_precise_timers() gave
};

void SdlBackend::open_frame_log() {
  const char* path = std::getenv("KALVEX_FRAME_LOG");
  if (path == nullptr || *path == '\0') return;
  frame_log_ = std::fopen(path, "w");
  if (frame_log_ == nullptr) {
    std::fprintf(stderr, "%s: KALVEX_FRAME_LOG: cannot write %s: %s\n", os::program_name(),
                 in_quotes(path, 4096).c_str(), std::strerror(errno));
    return;
  }
  std::setvbuf(frame_log_, nullptr, _IOFBF, 1 << 16);
  std::fputs("# ms since the window opened, then: present RECTS BYTES | wake DEADLINE_MS LATE_US\n",
             frame_log_);
}

void SdlBackend::close_frame_log() {
  if (frame_log_ == nullptr) return;
  std::fclose(frame_log_);
  frame_log_ = nullptr;
}

void SdlBackend::log_line(const char* fmt, ...) const {
  if (frame_log_ == nullptr) return;
  std::fprintf(frame_log_, "%.3f ", static_cast<double>(now_us()) / 1000.0);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(frame_log_, fmt, args);
  va_end(args);
  std::fputc('\n', frame_log_);
}

void SdlBackend::sleep_exactly(std::int64_t deadline_us) const {
  // A signal ends the sleep early; the caller looks at why.
  os::sleep_until(epoch_ + std::chrono::microseconds(to_real_us(deadline_us)));
}

void SdlBackend::install_signals() {
  end_signals::install(0, kSignalGraceMs);
  signals_installed_ = true;
}

void SdlBackend::restore_signals() {
  if (!signals_installed_) return;
  end_signals::restore();
  signals_installed_ = false;
}

bool SdlBackend::open(int& width, int& height, std::string& error) {
  if (open_) close();
  install_signals();
  SDL_LogGetOutputFunction(&old_log_, &old_log_data_);
  SDL_LogSetOutputFunction(quiet_log, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window surface must be plain memory sent to the display. Left alone,
  // SDL backs it with an OpenGL texture, which without a GPU means a
  // multi-threaded software rasteriser and ten times the processor time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool driver_asked = asked != nullptr && *asked != '\0';
  bool ok = false;
  {
    QuietStderr quiet;
    sdl::filter_x11_errors();
    ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    // Game controllers are welcome but not needed: the game plays without.
    if (ok) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  if (!ok || (!driver_asked && shows_nothing(SDL_GetCurrentVideoDriver()))) {
    error = driver_asked && !ok ? "cannot start video: " + in_quotes(SDL_GetError()) : no_display_reason();
    shut_down();
    return false;
  }

  const WindowPlace at = first_place();
  {
    QuietStderr quiet;
    window_ = SDL_CreateWindow("KALVEX", at.x, at.y, at.w, at.h, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  }
  if (window_ == nullptr) {
    error = "cannot open a window: " + in_quotes(SDL_GetError());
    shut_down();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kShapeW / 4, kShapeH / 4);
  windowed_ = {at.x, at.y, at.w, at.h};
  sdl::set_window_icon(window_);
  // Keys are read as key codes; text input would only wake input methods.
  SDL_StopTextInput();
  fullscreen_ = {};
  if (at.fullscreen) fullscreen_.set(window_, true);

  epoch_ = std::chrono::steady_clock::now();
  clock_base_us_ = 0;
  real_base_us_ = 0;
  last_present_us_ = -kMinPresentGapUs;
  schedule_.reset();
  idle_since_ms_ = -1;
  quit_ = false;
  old_timers_ = os::begin_precise_timers();
  open_frame_log();
  shown_.assign(static_cast<std::size_t>(width_) * height_, 0);
  relayout_ = true;
  repaint_ = true;
  message_.clear();
  message_changed_ = false;
  message_box_ = {};
  open_ = true;
  if (fullscreen_.on()) show_message("Fullscreen: Alt+Enter or F11 to leave");
  width = width_;
  height = height_;
  present();  // black at once, so the window never shows garbage
  return true;
}

WindowPlace SdlBackend::first_place() const {
  SDL_Rect u{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &u) != 0) SDL_GetDisplayBounds(0, &u);
  const sdl::Placement usable{u.x, u.y, u.w, u.h};
  WindowPlace at;
  at.fullscreen = settings_.fullscreen;
  if (settings_.scale == 0 && settings_.restore) {
    // The last place, on whichever display still has room for it.
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect d{0, 0, 0, 0};
      if (SDL_GetDisplayUsableBounds(i, &d) != 0) continue;
      if (sdl::place_fits(*settings_.restore, {d.x, d.y, d.w, d.h})) {
        at = *settings_.restore;
        at.fullscreen = at.fullscreen || settings_.fullscreen;
        return at;
      }
    }
  }
  const int fits = sdl::window_scale(kShapeW, kShapeH, usable.w, usable.h);
  int scale = fits;
  if (settings_.scale > 0) {
    scale = std::min(settings_.scale, fits);
    if (scale < settings_.scale) {
      std::fprintf(stderr,
                   "%s: scale %d (a %d x %d window) does not fit the display's usable area of %d x %d; "
                   "opening at scale %d\n",
                   os::program_name(), settings_.scale, kShapeW * settings_.scale, kShapeH * settings_.scale,
                   usable.w, usable.h, scale);
    }
  }
  const sdl::Placement spot = sdl::window_spot(kShapeW * scale, kShapeH * scale, usable);
  at.x = spot.x;
  at.y = spot.y;
  at.w = spot.w;
  at.h = spot.h;
  return at;
}

void SdlBackend::shut_down() {
  if (window_ != nullptr && settings_.on_close) {
    WindowPlace last{windowed_.x, windowed_.y, windowed_.w, windowed_.h, fullscreen_.on()};
    settings_.on_close(last);
  }
  close_frame_log();
  os::end_precise_timers(old_timers_);
  old_timers_ = -1;
  gamepads_.close_all(now_ms());
  if (staging_ != nullptr) SDL_FreeSurface(staging_);
  staging_ = nullptr;
  target_ = nullptr;
  {
    QuietStderr quiet;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
  }
  SDL_LogSetOutputFunction(old_log_, old_log_data_);
  restore_signals();
}

void SdlBackend::close() {
  if (!open_) return;
  open_ = false;
  shut_down();
}

void SdlBackend::toggle_fullscreen() {
  // The picture is laid out again when the window reports its new size.
  fullscreen_.set(window_, !fullscreen_.on());
  if (fullscreen_.on()) show_message("Fullscreen: Alt+Enter or F11 to leave");
}

void SdlBackend::save_screenshot() {
  const std::string dir =
      settings_.screenshot_dir.empty() ? os::default_screenshot_dir() : settings_.screenshot_dir;
  std::string path, error;
  if (dir.empty()) {
    error = "no folder for screenshots (HOME is not set; try --screenshot-dir)";
  } else if (plat::save_screenshot(screen(), dir, std::time(nullptr), path, error)) {
    std::printf("screenshot: %s\n", in_quotes(path, 4096).c_str());
    std::fflush(stdout);
    const std::size_t slash = path.find_last_of('/');
    show_message("Screenshot saved: " + path.substr(slash == std::string::npos ? 0 : slash + 1));
    return;
  }
  std::fprintf(stderr, "%s: screenshot: %s\n", os::program_name(), error.c_str());
  show_message("Screenshot not saved");
}

void SdlBackend::port_action(Action a) {
  switch (a) {
    case Action::kFullscreen:
      toggle_fullscreen();
      break;
    case Action::kScreenshot:
      save_screenshot();
      break;
    default:
      if (controls_ != nullptr) controls_->port_key(a, true);
      if (settings_.port_action) settings_.port_action(a);
      break;
  }
}

void SdlBackend::set_speed(double f) {
  const std::int64_t real = real_us();
  clock_base_us_ = now_us();
  real_base_us_ = real;
  speed_ = f;
  schedule_.reset();
}

void SdlBackend::rest(unsigned ms) {
  end_if_asked();
  if (open_ && needs_present()) present();
  if (open_) {
    wait_event(static_cast<int>(ms));
    if (needs_present()) present();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  // The game stood still: its next delay counts from when it comes.
  schedule_.reset();
  idle_since_ms_ = -1;
  end_if_asked();
}

void SdlBackend::show_message(std::string_view text) {
  if (!settings_.messages || !open_) return;
  message_ = text;
  message_until_us_ = real_us() + kMessageUs;
  message_changed_ = true;
}

double SdlBackend::event_ms(Uint32 timestamp) const {
  const Uint32 ticks = SDL_GetTicks();
  const Uint32 age_ms = SDL_TICKS_PASSED(ticks, timestamp) ? ticks - timestamp : 0;
  return now_ms() - static_cast<double>(std::min<Uint32>(age_ms, 1000)) * speed_;
}

void SdlBackend::handle(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          relayout_ = true;
          remember_windowed();
          break;
        case SDL_WINDOWEVENT_MOVED:
          remember_windowed();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          repaint_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The key-up of a key held while the focus left may never come;
          // nor may a controller's, whose events stop without the focus.
          gamepads_.release_all(event_ms(ev.window.timestamp));
          ticker().release_all(event_ms(ev.window.timestamp));
          for (const auto& [scan, a] : port_keys_down_) {
            if (controls_ != nullptr) controls_->port_key(a, false);
          }
          port_keys_down_.clear();
          if (settings_.pause_on_focus_loss && controls_ != nullptr) controls_->pause_for_focus();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      if (ev.key.repeat != 0) break;  // repeat is timed by the ticker, not by the system
      const sdl::KeyResult r = keymap_.map(ev.key.keysym.sym, ev.key.keysym.mod);
      if (r.action == KeyAction::kPort) {
        // Never a key of the game: it neither enters the buffer nor takes
        // over the repeat, so it cannot end a pause.
        port_keys_down_.emplace_back(static_cast<int>(ev.key.keysym.scancode), r.port);
        port_action(r.port);
        break;
      }
      // Any key going down takes over the repeat, as on a PC keyboard, even
      // one that delivers nothing. The press is timed from when the event was
      // made, not handled; the keystroke waits in the ticker for the next tick.
      std::optional<Keystroke> stroke;
      if (r.action == KeyAction::kStroke) stroke = r.stroke;
      ticker().key_down(static_cast<int>(ev.key.keysym.scancode), stroke, event_ms(ev.key.timestamp));
      break;
    }
    case SDL_KEYUP: {
      const int scan = static_cast<int>(ev.key.keysym.scancode);
      for (std::size_t i = 0; i < port_keys_down_.size(); ++i) {
        if (port_keys_down_[i].first != scan) continue;
        const Action a = port_keys_down_[i].second;
        port_keys_down_.erase(port_keys_down_.begin() + static_cast<std::ptrdiff_t>(i));
        if (controls_ != nullptr) controls_->port_key(a, false);
        return;
      }
      ticker().key_up(scan, event_ms(ev.key.timestamp));
      break;
    }
    default:
      gamepads_.handle(ev, event_ms(ev.common.timestamp));
      break;
  }
}

void SdlBackend::pump() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev) != 0) handle(ev);
}

void SdlBackend::poll() {
  end_if_asked();
  if (!open_) return;
  pump();
  end_if_asked();
}

void SdlBackend::polled(bool, bool idle) {
  end_if_asked();
  if (!idle) {
    idle_since_ms_ = -1;
    return;
  }
  // Busy-waiting for a key: show what changed now and then, and sleep until
  // an event comes or a moment has passed.
  const double now = now_ms();
  if (idle_since_ms_ < 0) idle_since_ms_ = now;
  const int sleep_ms = now - idle_since_ms_ >= kIdleSettleMs ? kIdleLongSleepMs : kIdleSleepMs;
  if (!open_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    return;
  }
  if (relayout_ || repaint_ || message_due() ||
      (screen().dirty && real_us() - last_present_us_ >= kMinPresentGapUs)) {
    present();
  }
  wait_event(sleep_ms);
  end_if_asked();
}

void SdlBackend::sleep_until(std::int64_t deadline_us) {
  idle_since_ms_ = -1;
  for (;;) {
    end_if_asked();
    const std::int64_t now = now_us();
    const std::int64_t left = deadline_us - now;
    if (left <= 0) {
      schedule_.reached(deadline_us);
      log_line("wake %.3f %lld", static_cast<double>(deadline_us) / 1000.0, static_cast<long long>(-left));
      return;
    }
    // Events until shortly before the deadline, in whole milliseconds of
    // real time that end before it; then the rest to the deadline itself.
    const std::int64_t real_left = to_real_us(deadline_us) - real_us();
    const std::int64_t coarse = std::min(real_left, kWaitSliceUs) - kEventWaitMarginUs;
    if (open_ && coarse >= 1000) {
      wait_event(static_cast<int>(coarse / 1000));
      if (relayout_ || repaint_) present();
      continue;
    }
    // Events that come in these last moments are handled after the wait.
    sleep_exactly(
        std::min(deadline_us, now + static_cast<std::int64_t>(static_cast<double>(kWaitSliceUs) * speed_)));
  }
}

bool SdlBackend::wait_event(int timeout_ms) {
  SDL_Event ev;
  if (gamepads_.open_count() == 0) {
    if (SDL_WaitEventTimeout(&ev, timeout_ms) == 0) return false;
    handle(ev);
    pump();
    return true;
  }
  // A controller's state is only read by SDL_PumpEvents, so SDL's wait
  // would spin on it every millisecond.
  if (SDL_PollEvent(&ev) == 0) {
    SDL_Delay(static_cast<Uint32>(std::min(timeout_ms, kPadSleepMs)));
    if (SDL_PollEvent(&ev) == 0) return false;
  }
  handle(ev);
  pump();
  return true;
}

void SdlBackend::wait(unsigned ms) {
  const std::int64_t deadline = schedule_.delay_deadline(now_us(), ms);
  if (open_ && needs_present() && !skip_picture()) present();
  sleep_until(deadline);
}

void SdlBackend::retrace() {
  const std::int64_t t = now_us();
  sleep_until(t + until_retrace_us(t));
  if (open_ && needs_present() && !skip_picture()) present();
  end_if_asked();
}

void SdlBackend::lay_out() {
  relayout_ = false;
  repaint_ = true;
  target_ = SDL_GetWindowSurface(window_);
  if (target_ == nullptr) {
    relayout_ = true;  // try again at the next picture
    return;
  }
  // The surface has the size of the drawable the window shows now.
  scaler_.configure(
      width_, height_,
      sdl::place(kShapeW, kShapeH, target_->w, target_->h, settings_.scaling == Scaling::kInteger),
      settings_.scaling != Scaling::kNearest);
  if (staging_ != nullptr) SDL_FreeSurface(staging_);
  staging_ = nullptr;
  SDL_PixelFormat* format = target_->format;
  if (format->BytesPerPixel != 4) {
    staging_ = SDL_CreateRGBSurfaceWithFormat(0, target_->w, target_->h, 32, SDL_PIXELFORMAT_RGB888);
    if (staging_ == nullptr) {
      relayout_ = true;
      return;
    }
    format = staging_->format;
  }
  for (std::size_t i = 0; i < lut_.size(); ++i) {
    const std::uint32_t rgb = kPalette[i];
    lut_[i] = SDL_MapRGB(format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                         static_cast<Uint8>(rgb));
  }
}

void SdlBackend::uncover_message() {
  const auto uncover = [this](const sdl::Placement& box) {
    if (box.w <= 0 || box.h <= 0) return;
    const sdl::Placement src = scaler_.to_source(box);
    for (int y = src.y; y < src.y + src.h; ++y) {
      // No screen pixel is 0xFF: these all count as changed.
      std::memset(shown_.data() + static_cast<std::size_t>(y) * width_ + src.x, 0xFF,
                  static_cast<std::size_t>(src.w));
    }
  };
  uncover(message_box_.box);
  if (!message_.empty()) uncover(sdl::message_box(scaler_.placement(), kShapeW, message_.size()).box);
}

void SdlBackend::present() {
  if (window_ == nullptr) return;
  if (relayout_) lay_out();
  Surface& scr = screen();
  scr.dirty = false;
  last_present_us_ = real_us();
  if (target_ == nullptr || (target_->format->BytesPerPixel != 4 && staging_ == nullptr)) return;
  if (scr.width != width_ || scr.height != height_ || scr.px.size() != shown_.size()) {
    // The screen is not set up yet: the window shows black until it is.
    SDL_FillRect(target_, nullptr, SDL_MapRGB(target_->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window_);
    repaint_ = true;
    return;
  }

  if (!message_.empty() && real_us() >= message_until_us_) message_.clear();
  if (!repaint_) uncover_message();
  message_changed_ = false;
  message_box_ =
      message_.empty() ? sdl::MessageBox{} : sdl::message_box(scaler_.placement(), kShapeW, message_.size());

  SDL_Surface* canvas = staging_ != nullptr ? staging_ : target_;
  if (SDL_MUSTLOCK(canvas)) SDL_LockSurface(canvas);
  auto* pixels = static_cast<std::uint8_t*>(canvas->pixels);
  const sdl::Placement& p = scaler_.placement();
  if (repaint_) {
    // Borders: everything outside the picture is black.
    const std::uint32_t black = lut_[0];
    sdl::fill_rect(pixels, canvas->pitch, 0, 0, canvas->w, p.y, black);
    sdl::fill_rect(pixels, canvas->pitch, 0, p.y + p.h, canvas->w, canvas->h - p.y - p.h, black);
    sdl::fill_rect(pixels, canvas->pitch, 0, p.y, p.x, p.h, black);
    sdl::fill_rect(pixels, canvas->pitch, p.x + p.w, p.y, canvas->w - p.x - p.w, p.h, black);
  }
  // After a repaint everything is drawn; otherwise only what changed since
  // the last picture.
  const sdl::Placement r =
      scaler_.draw(scr.px.data(), repaint_ ? nullptr : shown_.data(), lut_, pixels, canvas->pitch, &patches_);
  if (message_box_.box.w > 0) sdl::draw_message(pixels, canvas->pitch, message_box_, message_, lut_[15]);
  if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
  shown_ = scr.px;

  if (repaint_) {
    if (staging_ != nullptr) SDL_BlitSurface(staging_, nullptr, target_, nullptr);
    SDL_UpdateWindowSurface(window_);
    repaint_ = false;
    log_line("present 1 %lld", static_cast<long long>(canvas->w) * canvas->h * 4);
  } else if (r.w > 0 && r.h > 0) {
    // Only the rectangles around the changes go to the display.
    rects_.clear();
    long long bytes = 0;
    for (const sdl::Placement& b : patches_) {
      SDL_Rect rect{b.x, b.y, b.w, b.h};
      if (staging_ != nullptr) {
        SDL_Rect to = rect;
        SDL_BlitSurface(staging_, &rect, target_, &to);
      }
      rects_.push_back(rect);
      bytes += static_cast<long long>(b.w) * b.h * 4;
    }
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    log_line("present %zu %lld", rects_.size(), bytes);
  }
}

}  // namespace

std::unique_ptr<Backend> make_sdl_backend(const WindowSettings& settings) {
  return std::make_unique<SdlBackend>(settings);
}

}  // namespace kalvex::plat
