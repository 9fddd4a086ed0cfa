// The windowed backend's behaviour that needs no real display: it runs on
// SDL's dummy video driver, asked for by name, with events pushed into SDL's
// queue as the window system would deliver them.
// Built only with the windowed backend (its SDL headers are on the path then).
#if __has_include(<SDL.h>)
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/console.h"
#include "platform/os/png.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/seam/backend.h"
#include "platform/seam/keyboard.h"
#include "platform/seam/ticker.h"
#include "tests/support/temp_folder.h"

namespace kalvex::plat {
namespace {

// Sets (a value) or clears (null) an environment variable.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");  // an empty value removes it
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

// Sets or clears an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set_env(name, value);
  }
  ~EnvVar() { set_env(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

double wall_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}
// The processor time of the whole process so far.
double cpu_ms() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) / 1e4;  // 100 ns ticks
#else
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
#endif
}

void push_key(Uint32 type, SDL_Keycode sym, SDL_Scancode scan, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scan;
  e.key.keysym.mod = mod;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

std::vector<int> drain(KeyBuffer& b) {
  std::vector<int> out;
  while (b.waiting()) out.push_back(b.take());
  return out;
}

// Runs `f` and returns the status of the RunEnded it throws, or -1.
template <typename F>
int run_ended_status(F&& f) {
  try {
    f();
  } catch (const RunEnded& e) {
    return e.status;
  }
  return -1;
}

class SdlBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_rate_ = typematic().rate();
    keys().clear();
    ticker().reset();
    backend_ = make_sdl_backend();
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(backend_->open(w, h, error)) << error;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
  }
  void TearDown() override {
    backend_->close();
    typematic().release(typematic().held());
    typematic().set_rate(saved_rate_);
    keys().clear();
    ticker().reset();
    set_backend(nullptr);
  }
  void poll() { backend_->poll(); }
  // A frame end: what the user typed since the last one enters the buffer.
  void frame_end() { ticker().waited(Ticker::kFrameWaitMs, backend_->now_ms()); }
  // Keys wait in the ticker until a frame end.
  void poll_and_tick() {
    poll();
    EXPECT_FALSE(keys().waiting()) << "a key entered the buffer between two ticks";
    frame_end();
  }

  EnvVar driver_{"SDL_VIDEODRIVER", "dummy"};
  TypematicRate saved_rate_{};
  std::unique_ptr<Backend> backend_;
};

TEST_F(SdlBackendTest, KeyPressesBecomeKeystrokesAndSystemRepeatIsDropped) {
  push_key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT);
  push_key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, 1);  // the system's repeat
  push_key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT);
  push_key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT);
  push_key(SDL_KEYUP, SDLK_LEFT, SDL_SCANCODE_LEFT);
  push_key(SDL_KEYDOWN, SDLK_F11, SDL_SCANCODE_F11);  // fullscreen, no keystroke
  push_key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
  poll_and_tick();
  EXPECT_EQ(drain(keys()), (std::vector<int>{'A', 0, 75, 13}));
}

// The game takes no mouse input: its pointer is hidden in fullscreen only.
TEST_F(SdlBackendTest, ThePointerIsHiddenInFullscreenOnly) {
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  push_key(SDL_KEYDOWN, SDLK_F11, SDL_SCANCODE_F11);
  poll_and_tick();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  push_key(SDL_KEYDOWN, SDLK_F11, SDL_SCANCODE_F11);
  poll_and_tick();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_FALSE(keys().waiting());
}

TEST_F(SdlBackendTest, KeysThatArriveDuringAWaitEnterAtTheNextFrameEnd) {
  push_key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE);
  backend_->wait(20);
  EXPECT_FALSE(keys().waiting());
  frame_end();
  EXPECT_EQ(drain(keys()), (std::vector<int>{32}));
}

TEST_F(SdlBackendTest, AHeldKeyRepeatsAtTheTypematicRateUntilReleased) {
  typematic().set_rate({30.0, 250});
  push_key(SDL_KEYDOWN, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  poll_and_tick();
  EXPECT_EQ(drain(keys()), (std::vector<int>{0, 77}));
  backend_->wait(100);
  poll_and_tick();
  EXPECT_FALSE(keys().waiting()) << "a repeat before the delay";
  backend_->wait(300);  // 150 ms past the delay: about 5 repeats
  poll_and_tick();
  const std::vector<int> repeats = drain(keys());
  EXPECT_GE(repeats.size(), 2u * 3);
  EXPECT_LE(repeats.size(), 2u * 14);  // generous for a loaded machine
  for (std::size_t i = 0; i < repeats.size(); ++i) EXPECT_EQ(repeats[i], i % 2 == 0 ? 0 : 77);

  push_key(SDL_KEYUP, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  poll_and_tick();
  drain(keys());
  backend_->wait(100);
  poll_and_tick();
  EXPECT_FALSE(keys().waiting()) << "a repeat after the release";

  // Another key going down takes the repeat over, even one that gives no
  // keystroke.
  push_key(SDL_KEYDOWN, SDLK_UP, SDL_SCANCODE_UP);
  push_key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  poll_and_tick();
  EXPECT_EQ(drain(keys()), (std::vector<int>{0, 72}));
  backend_->wait(400);
  poll_and_tick();
  EXPECT_FALSE(keys().waiting()) << "the arrow repeats while Shift is held";
}

TEST_F(SdlBackendTest, LosingTheFocusReleasesAHeldKey) {
  typematic().set_rate({30.0, 250});
  push_key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT);
  poll_and_tick();
  EXPECT_EQ(drain(keys()), (std::vector<int>{0, 75}));
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  poll_and_tick();
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);  // back, with no key-up ever seen
  backend_->wait(400);
  poll_and_tick();
  EXPECT_FALSE(keys().waiting()) << "the arrow repeats after the focus came back";
}

TEST_F(SdlBackendTest, PrintScreenSavesAPictureAndNeverReachesTheGame) {
  namespace fs = std::filesystem;
  const test::TempFolder folder("window-shots");
  const fs::path& dir = folder.path();
  backend_->close();
  WindowSettings settings;
  settings.screenshot_dir = (dir / "new").string();
  backend_ = make_sdl_backend(settings);
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(backend_->open(w, h, error)) << error;
  screen().resize(640, 480);
  screen().write(5, 7, 12);

  // A held arrow keeps its repeat: PrintScreen does not take it over.
  typematic().set_rate({30.0, 250});
  push_key(SDL_KEYDOWN, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  poll_and_tick();
  EXPECT_EQ(drain(keys()), (std::vector<int>{0, 77}));
  testing::internal::CaptureStdout();
  push_key(SDL_KEYDOWN, SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN);
  push_key(SDL_KEYUP, SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN);
  push_key(SDL_KEYDOWN, SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_LALT);
  poll();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ticker().held(), 0u);
  EXPECT_EQ(typematic().held(), SDL_SCANCODE_RIGHT);

  std::vector<fs::path> files;
  for (const auto& f : fs::directory_iterator(dir / "new")) files.push_back(f.path());
  ASSERT_EQ(files.size(), 2u) << out;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(out, "screenshot: '" + files[0].string() + "'\nscreenshot: '" + files[1].string() + "'\n");
  Image img;
  ASSERT_TRUE(read_png(files[0].string(), img, error)) << error;
  EXPECT_TRUE(img.indexed);
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 480);
  EXPECT_EQ(img.at(5, 7), 12u);
}

TEST_F(SdlBackendTest, WaitsSleepInsteadOfSpinning) {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpu_ms();
  backend_->wait(200);
  const double wall = wall_ms(t0);
  const double cpu = cpu_ms() - c0;
  EXPECT_GE(wall, 199.0);
  EXPECT_LT(wall, 1000.0);
  EXPECT_LT(cpu, 60.0) << "wall " << wall << " ms";

  const auto t1 = std::chrono::steady_clock::now();
  backend_->retrace();  // the next retrace of a 60 Hz display
  EXPECT_LT(wall_ms(t1), 60.0);
}

TEST_F(SdlBackendTest, OnlyABusyWaitGivesTheProcessorAwayAndAKeyEndsItAtOnce) {
  // The game's own polls, through kbhit and delay.
  set_backend(backend_.get());
  // Frames: a frame's few polls between frame ends never sleep.
  auto t0 = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 5; ++frame) {
    for (int i = 0; i < 20; ++i) kalvex::kbhit();
    kalvex::delay(Ticker::kFrameWaitMs);
  }
  EXPECT_LT(wall_ms(t0), 5 * 40 + 300.0) << "polls between frame ends slept";

  // The pause: polls with no key and no wait. The first ones are free, then
  // each one sleeps a little.
  t0 = std::chrono::steady_clock::now();
  const double c0 = cpu_ms();
  for (int i = 0; i < 300; ++i) kalvex::kbhit();
  const double wall = wall_ms(t0);
  EXPECT_GE(wall, 150.0) << "a long busy poll did not sleep";
  EXPECT_LT(cpu_ms() - c0, wall / 2);

  // A key that arrives there wakes the poll and ends the idle tick at once.
  const std::uint64_t tick = ticker().tick();
  push_key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE);
  t0 = std::chrono::steady_clock::now();
  int polls = 0;
  while (!kalvex::kbhit() && polls < 100) ++polls;
  EXPECT_LT(wall_ms(t0), 40.0);
  EXPECT_EQ(ticker().tick(), tick + 1);
  EXPECT_EQ(kalvex::getch(), 32);
}

TEST_F(SdlBackendTest, TheWindowClosingEndsTheRunFromAPollOrAWait) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(run_ended_status([&] { poll(); }), 0);

  backend_->close();
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(backend_->open(w, h, error)) << error;
  SDL_PushEvent(&quit);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run_ended_status([&] { backend_->wait(5000); }), 0);
  EXPECT_LT(wall_ms(t0), 1000.0);
}

// POSIX only: signals (Windows' Ctrl+C and console close come through a
// console, which a test under Wine has none of; closing the window is
// tested above and in the window under Wine).
#ifndef _WIN32
TEST_F(SdlBackendTest, SignalsEndTheRunPromptlyFromAnyWait) {
  struct Case {
    int sig;
    const char* where;
  };
  for (const Case c :
       {Case{SIGTERM, "wait"}, Case{SIGINT, "busy poll"}, Case{SIGTERM, "retrace"}, Case{SIGHUP, "wait"}}) {
    SCOPED_TRACE(testing::Message() << strsignal(c.sig) << " in " << c.where);
    // The handler the program had before: the default one.
    backend_->close();
    struct sigaction dfl {
    }, outer{};
    dfl.sa_handler = SIG_DFL;
    sigaction(c.sig, &dfl, &outer);
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(backend_->open(w, h, error)) << error;

    const std::string where = c.where;
    std::thread sender([sig = c.sig] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      kill(getpid(), sig);
    });
    const auto t0 = std::chrono::steady_clock::now();
    const int status = run_ended_status([&] {
      if (where == "wait") backend_->wait(5000);
      if (where == "retrace") {
        // A retrace wait ends at the retrace itself, and one called again
        // within its pulse returns at once: step past the pulse each time.
        for (int i = 0; i < 300; ++i) {
          backend_->retrace();
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      if (where == "busy poll") {
        for (;;) {
          poll();
          backend_->polled(false, true);
        }
      }
    });
    sender.join();
    EXPECT_EQ(status, 0);
    EXPECT_LT(wall_ms(t0), 1000.0);

    // Closing gives the signal back its earlier handler.
    backend_->close();
    struct sigaction after {};
    sigaction(c.sig, &outer, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
  }
}
#endif

TEST_F(SdlBackendTest, TheSeedIsTheLow16BitsOfTheTimeInSeconds) {
  const auto before = static_cast<std::uint32_t>(std::time(nullptr)) & 0xFFFFu;
  const std::uint32_t seed = backend_->seed();
  const auto after = static_cast<std::uint32_t>(std::time(nullptr)) & 0xFFFFu;
  EXPECT_TRUE(seed == before || seed == after) << seed;
}

TEST_F(SdlBackendTest, CloseTwiceAndUseAfterCloseAreHarmless) {
  backend_->close();
  backend_->close();
  backend_->wait(1);
  poll();
  backend_->polled(false, true);
  frame_end();
  EXPECT_FALSE(keys().waiting());
}

// POSIX only: Windows always has a display.
#ifndef _WIN32
// Without a display SDL falls back to a driver that shows nothing; unless
// that driver was asked for, opening fails with a short message and nothing
// at all reaches standard error.
TEST(SdlBackendNoDisplay, FailsWithAMessageAndASilentStderr) {
  EnvVar display("DISPLAY", nullptr);
  EnvVar wayland("WAYLAND_DISPLAY", nullptr);
  EnvVar driver("SDL_VIDEODRIVER", nullptr);
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);

  std::string tmpl = ::testing::TempDir() + "kalvex-stderr-XXXXXX";
  char* const path = tmpl.data();
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);

  auto backend = make_sdl_backend();
  int w = 0, h = 0;
  std::string error;
  const bool opened = backend->open(w, h, error);
  backend->close();

  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  const off_t written = lseek(fd, 0, SEEK_END);
  close(fd);
  unlink(path);

  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "no display found (DISPLAY is not set)");
  EXPECT_EQ(written, 0) << "bytes written to standard error";
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}
#endif

}  // namespace
}  // namespace kalvex::plat
#endif
