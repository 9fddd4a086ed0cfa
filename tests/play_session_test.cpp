// The window program's run (record, replay, trace) on a headless backend
// that types keys the way a window does: at any moment, in the middle of
// frames and waits, held down for repeats, in bursts and in the pause.
#include "tools/play/session.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif
#include <cstring>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/seam/bindings.h"
#if __has_include(<SDL.h>)
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/sdl/sdl_detail.h"
#endif
#include "platform/seam/headless_backend.h"
#include "platform/seam/keyboard.h"
#include "platform/seam/ticker.h"
#include "tests/support/game_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace.h"
#include "tools/runner/key_script.h"

namespace kalvex::window {
namespace {

namespace fs = std::filesystem;
using plat::Keystroke;
using namespace std::string_literals;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A headless backend with a keyboard: actions run at chosen frames (inside
// the frame's wait, before the frame end) and at chosen polls of a busy
// wait, as a player's key presses arrive in a window.
class TypingBackend : public plat::HeadlessBackend {
 public:
  explicit TypingBackend(std::uint32_t seed) : HeadlessBackend(640, 480, seed, nullptr) {}

  // During the wait that ends frame `frame`.
  std::map<std::uint64_t, std::function<void(TypingBackend&)>> at_frame;
  // At the n-th poll of the first busy wait after frame `frame`.
  std::map<std::uint64_t, std::pair<int, std::function<void(TypingBackend&)>>> in_pause_after;
  bool opened = false;
  // Keys to let go at a time, by the backend's clock.
  std::multimap<double, int> up_at;

  bool open(int& w, int& h, std::string& e) override {
    opened = true;
    return HeadlessBackend::open(w, h, e);
  }
  void wait(unsigned ms) override {
    HeadlessBackend::wait(ms);
    // Held keys let go when their time comes.
    while (!up_at.empty() && up_at.begin()->first <= now_ms()) {
      plat::ticker().key_up(up_at.begin()->second, up_at.begin()->first);
      up_at.erase(up_at.begin());
    }
    if (ms != plat::Ticker::kFrameWaitMs) return;
    ++frame_;
    polls_ = 0;
    rests_ = 0;
    if (auto it = at_frame.find(frame_); it != at_frame.end()) it->second(*this);
  }
  void poll() override {
    ++polls_;
    if (auto it = in_pause_after.find(frame_); it != in_pause_after.end() && it->second.first == polls_) {
      it->second.second(*this);
    }
  }

  // The port's keys reach the program's time control through here.
  plat::PortControls* controls = nullptr;
  void set_port_controls(plat::PortControls* c) override { controls = c; }
  void port(plat::Action a) {
    controls->port_key(a, true);
    controls->port_key(a, false);
  }
  // While the game stands still (the port's pause, a rewind): the n-th rest
  // since the last frame shown runs its action, once; a rest takes a few
  // real milliseconds, as in a window.
  std::map<int, std::function<void(TypingBackend&)>> at_rest;
  void rest(unsigned) override {
    ++rests_;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (auto it = at_rest.find(rests_); it != at_rest.end()) {
      const auto action = std::move(it->second);
      at_rest.erase(it);  // once
      action(*this);
    }
  }
  // Messages shown, in order.
  std::vector<std::string> messages;
  void show_message(std::string_view text) override { messages.emplace_back(text); }

  // A key pressed and let go at once, on the backend's clock.
  void tap(int id, Keystroke k) {
    plat::ticker().key_down(id, k, now_ms());
    plat::ticker().key_up(id, now_ms());
  }
  void type(const std::string& chars) {
    for (char c : chars) tap(c, Keystroke::character(static_cast<std::uint8_t>(c)));
  }

 private:
  std::uint64_t frame_ = 0;
  int polls_ = 0;
  int rests_ = 0;
};

constexpr Keystroke kLeft = Keystroke::extended(plat::kScanLeft);
constexpr Keystroke kUp = Keystroke::extended(plat::kScanUp);
constexpr Keystroke kRight = Keystroke::extended(plat::kScanRight);
constexpr Keystroke kDown = Keystroke::extended(plat::kScanDown);
constexpr Keystroke kHome = Keystroke::extended(plat::kScanHome);

// A whole session of play: leaving the instructions, every arrow, a held
// arrow that repeats, fire, a pause ended by a key, a burst of 20 keys in one
// frame, a function key, 0, y, another game, 0, n and the closing key.
void script_a_game(TypingBackend& b) {
  b.at_frame[170] = [](TypingBackend& t) { t.tap(1, Keystroke::character(' ')); };
  b.at_frame[190] = [](TypingBackend& t) { t.tap(2, kLeft); };
  b.at_frame[200] = [](TypingBackend& t) { t.tap(3, kDown); };
  b.at_frame[210] = [](TypingBackend& t) { t.tap(4, kRight); };
  b.at_frame[220] = [](TypingBackend& t) { plat::ticker().key_down(5, kUp, t.now_ms()); };
  b.at_frame[245] = [](TypingBackend& t) { plat::ticker().key_up(5, t.now_ms()); };
  b.at_frame[250] = [](TypingBackend& t) { t.tap(6, Keystroke::character(' ')); };
  b.at_frame[255] = [](TypingBackend& t) { t.tap(7, Keystroke::character(13)); };
  b.in_pause_after[255] = {600, [](TypingBackend& t) { t.tap(8, kLeft); }};
  b.at_frame[265] = [](TypingBackend& t) {
    t.type("abcdefghijklmnopqrst");
    t.tap(9, kHome);
  };
  b.at_frame[280] = [](TypingBackend& t) { t.type("0"); };
  b.at_frame[300] = [](TypingBackend& t) { t.type("y"); };
  b.at_frame[320] = [](TypingBackend& t) { t.type(" "); };
  b.at_frame[340] = [](TypingBackend& t) { t.type("0"); };
  b.at_frame[360] = [](TypingBackend& t) { t.type("n"); };
  b.at_frame[380] = [](TypingBackend& t) { t.type("x"); };
}

class Play : public ::testing::Test {
 protected:
  void SetUp() override { fresh_program(); }
  // Every play() of a test starts as the program does: the game's globals
  // zero, the keyboard empty.
  static void fresh_program() {
    kalvex::cold_start();
    plat::keys().clear();
  }
  // The games played leave their globals (the keyboard's repeat rate among
  // them) as the program would at its end: put back for the suites after.
  void TearDown() override { fresh_program(); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // The runner, given the recording alone, writes the window's trace.
  void expect_headless_replay(const std::string& recording, const std::string& window_trace) const {
    test::RunSpec headless;
    headless.args = {"--keys", recording, "--trace", path("headless.jsonl")};
    headless.trace = false;
    const auto run = test::run_headless(headless);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(path("headless.jsonl")) == window_trace) << "the headless replay differs";
  }

  test::TempFolder folder_{"play"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(Play, ARecordedGameReplaysToTheSameTraceHeadlessAndInTheWindow) {
  Options rec;
  rec.record = path("game.rec");
  rec.trace = path("window.jsonl");
  TypingBackend player(4242);
  script_a_game(player);
  ASSERT_EQ(play(rec, player), 0);

  const std::string recording = read_file(rec.record);
  runner::KeyScript s;
  std::string err;
  ASSERT_TRUE(runner::parse_key_script(recording, s, err)) << err;
  EXPECT_EQ(s.seed, 4242u);
  EXPECT_EQ(s.mode, runner::ScreenMode::kVga);
  ASSERT_TRUE(s.end.has_value());
  // The pause ended at the key's idle tick, the burst filled the buffer, the
  // held arrow repeated.
  EXPECT_NE(recording.find("\n256 left\n"), std::string::npos) << recording;
  EXPECT_NE(recording.find(" a b c d e f g h i j k l m n o\n"), std::string::npos) << recording;
  EXPECT_EQ(recording.find(" p "), std::string::npos) << recording;
  EXPECT_GT(std::count(recording.begin(), recording.end(), 'u'), 10) << recording;

  // The closing key of frame 380 ended the game there, at tick 381: the
  // pause took one idle tick.
  EXPECT_EQ(s.end, 381u);
  const std::string window_trace = read_file(rec.trace);
  EXPECT_EQ(std::count(window_trace.begin(), window_trace.end(), '\n'), 380);

  // Headless, from the file alone.
  expect_headless_replay(rec.record, window_trace);

  // In the window again: the keyboard is ignored while the recording plays.
  Options again;
  again.replay = rec.record;
  again.trace = path("replay.jsonl");
  TypingBackend viewer(1);
  viewer.at_frame[200] = [](TypingBackend& t) { t.type("0000"); };
  fresh_program();
  ASSERT_EQ(play(again, viewer), 0);
  EXPECT_TRUE(read_file(again.trace) == window_trace) << "the replay in the window differs";
}

// A game on the 640 x 350 screen (the settings' mode) is recorded as one,
// and its recording replays to the same trace headless and in the window,
// whose settings ask for the other mode: a recording's own mode counts.
TEST_F(Play, AnEgaGameIsRecordedAsOneAndReplaysOnItsOwnScreen) {
  Options rec;
  rec.record = path("ega.rec");
  rec.trace = path("window.jsonl");
  rec.default_mode = runner::ScreenMode::kEga;
  TypingBackend player(99);
  script_a_game(player);
  ASSERT_EQ(play(rec, player), 0);
  const std::string recording = read_file(rec.record);
  EXPECT_NE(recording.find("\nmode ega\n"), std::string::npos) << recording;
  const std::string window_trace = read_file(rec.trace);
  ASSERT_FALSE(window_trace.empty());

  expect_headless_replay(rec.record, window_trace);

  Options again;
  again.replay = rec.record;
  again.trace = path("replay.jsonl");
  again.default_mode = runner::ScreenMode::kVga;
  TypingBackend viewer(1);
  fresh_program();
  ASSERT_EQ(play(again, viewer), 0);
  EXPECT_TRUE(read_file(again.trace) == window_trace) << "the replay in the window differs";
  EXPECT_EQ(plat::screen().height, 350);
}

#if __has_include(<SDL.h>)
// Keys remapped by the settings type exactly what the keys they stand in for
// type, repeats included: a game played with them records the same file as
// the game played with the default keys pressed at the same moments.
TEST_F(Play, ARemappedGameRecordsTheSameFileAsTheDefaultKeys) {
  using plat::Action;
  const auto at = [](Action a) { return static_cast<std::size_t>(a); };
  plat::Bindings remapped = plat::Bindings::defaults();
  remapped.keys[at(Action::kLeft)] = {"A"};
  remapped.keys[at(Action::kRight)] = {"D"};
  remapped.keys[at(Action::kUp)] = {"W"};
  remapped.keys[at(Action::kDown)] = {"S"};
  remapped.keys[at(Action::kFire)] = {"J"};
  remapped.keys[at(Action::kPause)] = {"P"};
  remapped.keys[at(Action::kEndGame)] = {"Q"};
  remapped.keys[at(Action::kYes)] = {"Keypad 1"};
  remapped.keys[at(Action::kNo)] = {"Keypad 2"};
  struct Press {
    std::uint64_t frame;
    SDL_Keycode standard, remapped;
    int held_frames;  // 0: let go at once; -1: in the pause after the frame
  };
  // Leave the instructions, steer each way, hold an arrow past the repeat
  // delay, fire, pause and resume with a key, end the game, play again, end,
  // and answer no.
  const Press presses[] = {
      {170, SDLK_SPACE, SDLK_j, 0},  {190, SDLK_LEFT, SDLK_a, 0},  {200, SDLK_DOWN, SDLK_s, 0},
      {210, SDLK_RIGHT, SDLK_d, 0},  {220, SDLK_UP, SDLK_w, 25},   {250, SDLK_SPACE, SDLK_j, 12},
      {270, SDLK_RETURN, SDLK_p, 0}, {270, SDLK_LEFT, SDLK_a, -1}, {290, SDLK_0, SDLK_q, 0},
      {310, SDLK_y, SDLK_KP_1, 0},   {330, SDLK_SPACE, SDLK_j, 0}, {400, SDLK_0, SDLK_q, 0},
      {420, SDLK_n, SDLK_KP_2, 0},   {440, SDLK_SPACE, SDLK_j, 0},
  };
  const auto record = [&](const plat::Bindings& bindings, bool use_remapped, const char* name) {
    plat::sdl::KeyBindings keys;
    std::string error;
    EXPECT_TRUE(keys.set(bindings, &error)) << error;
    TypingBackend b(31);
    for (const Press& p : presses) {
      const SDL_Keycode key = use_remapped ? p.remapped : p.standard;
      const int id = static_cast<int>(key & 0xFFFF);
      const auto press = [&keys, key, id, held = p.held_frames](TypingBackend& t) {
        const plat::sdl::KeyResult r = keys.map(key, KMOD_NUM);
        ASSERT_EQ(r.action, plat::sdl::KeyAction::kStroke);
        plat::ticker().key_down(id, r.stroke, t.now_ms());
        if (held <= 0) {
          plat::ticker().key_up(id, t.now_ms());
        } else {
          t.up_at.emplace(t.now_ms() + 40.0 * held, id);
        }
      };
      if (p.held_frames < 0) {
        b.in_pause_after[p.frame] = {600, press};
      } else {
        b.at_frame[p.frame] = press;
      }
    }
    Options o;
    o.record = path(name);
    o.seed = 31;
    fresh_program();
    EXPECT_EQ(play(o, b), 0);
    return read_file(o.record);
  };
  const std::string standard = record(plat::Bindings::defaults(), false, "standard.rec");
  const std::string moved = record(remapped, true, "remapped.rec");
  EXPECT_GT(std::count(standard.begin(), standard.end(), '\n'), 20) << standard;
  EXPECT_NE(standard.find("up up"), std::string::npos) << "no repeats: " << standard;
  EXPECT_TRUE(standard == moved) << standard << "\n---\n" << moved;
}
#endif

TEST_F(Play, TheRecordingGrowsAsTheGameGoesAndEndsWithTheRun) {
  Options rec;
  rec.record = path("live.rec");
  rec.seed = 7;
  TypingBackend player(1);
  std::string seen_at_200;
  player.at_frame[170] = [](TypingBackend& t) { t.type(" "); };
  player.at_frame[190] = [](TypingBackend& t) { t.tap(2, kLeft); };
  player.at_frame[200] = [&](TypingBackend&) { seen_at_200 = read_file(rec.record); };
  // The window closes (or a signal comes) in the middle of a frame.
  player.at_frame[230] = [](TypingBackend&) { throw plat::RunEnded{0}; };
  ASSERT_EQ(play(rec, player), 0);
  EXPECT_EQ(seen_at_200.find("seed 7\nmode vga\n"), seen_at_200.find("seed"));
  EXPECT_NE(seen_at_200.find("\n190 left\n"), std::string::npos) << seen_at_200;
  const std::string done = read_file(rec.record);
  EXPECT_EQ(done.substr(done.size() - 9), "\nend 229\n") << done;

  // Without its end line (a killed game) it still replays, to its last key
  // and on.
  const std::string cut = done.substr(0, done.rfind("end"));
  std::ofstream(path("cut.rec"), std::ios::binary) << cut;
  const auto full = test::run_headless({"--keys", rec.record});
  const auto killed = test::run_headless({"--keys", path("cut.rec"), "--frames", "229"});
  ASSERT_EQ(full.status, 0);
  ASSERT_EQ(killed.status, 0);
  ASSERT_EQ(full.frames.size(), 229u);
  ASSERT_EQ(killed.frames.size(), 229u);
  EXPECT_EQ(full.frames.back()["screen"].s(), killed.frames.back()["screen"].s());
}

// POSIX only: a file size limit.
#ifndef _WIN32
// A full disk mid-game (here a file size limit, which fails a write at the
// same byte every time): the file is cut back to its last whole line, the
// message says so, and the run ends with status 3; a trace of which nothing
// could be written is removed.
TEST_F(Play, AFullDiskLeavesWholeLinesAndSaysSo) {
  const struct {
    const char* what;
    rlim_t limit;
    const char* message_end;
  } cases[] = {
      {"record", 150, "; the recording is incomplete, cut back to its last whole line\n"},
      {"trace", 100000, "; the trace is incomplete, cut back to its first 49 lines\n"},
      {"trace", 0, "; nothing of it was written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " limited to " + std::to_string(c.limit));
    const std::string file = path(c.what[0] == 'r' ? "full.rec" : "full.jsonl");
    fs::remove(file);
    int err_pipe[2];
    ASSERT_EQ(::pipe(err_pipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child runs the game under the limit; what it says goes to the
      // pipe, which the limit does not touch.
      std::signal(SIGXFSZ, SIG_IGN);
      ::dup2(err_pipe[1], STDERR_FILENO);
      const rlimit limit{c.limit, c.limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
      Options o;
      o.seed = 3;
      (c.what[0] == 'r' ? o.record : o.trace) = file;
      fresh_program();
      TypingBackend b(1);
      script_a_game(b);
      _exit(play(o, b));
    }
    ::close(err_pipe[1]);
    std::string err;
    char buf[512];
    for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;)
      err.append(buf, static_cast<std::size_t>(n));
    ::close(err_pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(err.rfind("kalvex: --"s + c.what + ": cannot write '" + file + "': File too large", 0), 0u)
        << err;
    EXPECT_TRUE(err.size() > std::strlen(c.message_end) &&
                err.compare(err.size() - std::strlen(c.message_end), std::string::npos, c.message_end) == 0)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    if (c.limit == 0) {
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    const std::string kept = read_file(file);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), '\n');
    if (c.what[0] == 'r') {
      // What is left still replays, without its end.
      runner::KeyScript script;
      std::string why;
      EXPECT_TRUE(runner::parse_key_script(kept, script, why)) << why;
      EXPECT_FALSE(script.end);
    } else {
      EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 49);
      EXPECT_LT(kept.size(), c.limit);
    }
  }
}
#endif

// Lines of a trace file whose tick is at most `tick`.
std::string lines_up_to(const std::string& trace, std::uint64_t tick) {
  std::string out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(",\"tick\":");
    if (at != std::string::npos && std::stoull(line.substr(at + 8)) <= tick) out += line + "\n";
  }
  return out;
}

// Plays `options` on `b`, then checks that the recording, replayed headless,
// gives the window's trace line for line.
void expect_recording_replays_to_the_trace(const Options& options, TypingBackend& b) {
  ASSERT_EQ(play(options, b), 0);
  test::RunSpec headless;
  const std::string replayed = options.trace + ".headless";
  headless.args = {"--keys", options.record, "--trace", replayed};
  headless.trace = false;
  const auto run = test::run_headless(headless);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string window = read_file(options.trace);
  EXPECT_GT(window.size(), 0u);
  EXPECT_TRUE(read_file(replayed) == window) << "the recording does not replay to the window's trace\n"
                                             << read_file(options.record);
}

using plat::Action;

// POSIX only: the save states go to the saves folder, which on Windows is a
// known folder of the user's, not one a test may point elsewhere.
#ifndef _WIN32
TEST_F(Play, PortPausesRewindAndSaveStatesKeepARecordingOfTheTimelineKept) {
  ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  Options o;
  o.record = path("timeline.rec");
  o.trace = path("timeline.jsonl");
  o.speed = 2;
  TypingBackend b(99);
  b.at_frame[170] = [](TypingBackend& t) { t.tap(1, Keystroke::character(' ')); };
  b.at_frame[195] = [](TypingBackend& t) { t.tap(2, kLeft); };
  b.at_frame[205] = [](TypingBackend& t) { t.tap(3, Keystroke::character(' ')); };
  // The port's pause, as the window losing the focus starts it when the
  // settings ask: the keys typed in it never reach the game; its key ends it.
  b.at_frame[215] = [](TypingBackend& t) {
    t.controls->pause_for_focus();
    t.at_rest[3] = [](TypingBackend& u) { u.type("ab"); };
    t.at_rest[6] = [](TypingBackend& u) { u.port(Action::kPortPause); };
  };
  b.at_frame[230] = [](TypingBackend& t) { t.port(Action::kQuickSave); };
  b.at_frame[240] = [](TypingBackend& t) { t.tap(4, kUp); };
  b.at_frame[250] = [](TypingBackend& t) { t.tap(5, Keystroke::character(' ')); };
  // Rewind, held for two steps.
  b.at_frame[270] = [](TypingBackend& t) {
    t.controls->port_key(Action::kRewind, true);
    t.at_rest[50] = [](TypingBackend& u) { u.controls->port_key(Action::kRewind, false); };
  };
  b.at_frame[290] = [](TypingBackend& t) { t.tap(6, kDown); };
  b.at_frame[300] = [](TypingBackend& t) { t.port(Action::kQuickLoad); };
  b.at_frame[320] = [](TypingBackend& t) { t.tap(7, kRight); };
  b.at_frame[340] = [](TypingBackend& t) { t.type("0"); };
  b.at_frame[360] = [](TypingBackend& t) { t.type("n"); };
  b.at_frame[380] = [](TypingBackend& t) { t.type("x"); };
  expect_recording_replays_to_the_trace(o, b);

  const std::string recording = read_file(o.record);
  EXPECT_EQ(recording.find("# played at speed 2\nseed 99\n"), recording.find("# played")) << recording;
  runner::KeyScript script;
  std::string err;
  ASSERT_TRUE(runner::parse_key_script(recording, script, err)) << err;
  const auto has = [&](Keystroke k) {
    return std::any_of(script.keys.begin(), script.keys.end(),
                       [k](const plat::TimedKey& e) { return e.key.code == k.code && e.key.scan == k.scan; });
  };
  EXPECT_FALSE(has(Keystroke::character('a'))) << "a key of the port's pause reached the game\n" << recording;
  // The up arrow and the fire after the quick save were undone by the load,
  // the down arrow typed after the rewind too.
  EXPECT_FALSE(has(kUp)) << recording;
  EXPECT_FALSE(has(kDown)) << recording;
  EXPECT_TRUE(has(kRight)) << recording;
  const std::string state = read_file(dir_ / "kalvex/saves/quick.kvx");
  EXPECT_NE(state.find("\nseed 99\nmode vga\n"), std::string::npos) << state;
  for (const char* said : {"Paused", "Saved at", "Rewound to", "Loaded at"}) {
    EXPECT_TRUE(std::any_of(b.messages.begin(), b.messages.end(), [said](const std::string& m) {
      return m.rfind(said, 0) == 0;
    })) << said;
  }
  ::unsetenv("XDG_DATA_HOME");
}
#endif

TEST_F(Play, SeeksInAReplayLandOnTheFramesOfPlayingToThemAndATakeOverRecordsBothHalves) {
  // A recording to replay, and its straight trace.
  Options rec;
  rec.record = path("game.rec");
  rec.trace = path("straight.jsonl");
  TypingBackend player(4242);
  script_a_game(player);
  ASSERT_EQ(play(rec, player), 0);
  const std::string straight = read_file(rec.trace);

  // Played back with seeks on and back, the start, faster and slower, a
  // pause with single frames; then taken over at frame 330 of the window.
  Options again;
  again.replay = rec.record;
  again.record = path("taken.rec");
  again.trace = path("taken.jsonl");
  TypingBackend viewer(1);
  viewer.at_frame[160] = [](TypingBackend& t) { t.port(Action::kReplayForward); };
  viewer.at_frame[170] = [](TypingBackend& t) { t.port(Action::kReplayBack); };
  viewer.at_frame[180] = [](TypingBackend& t) { t.port(Action::kReplayStart); };
  viewer.at_frame[190] = [](TypingBackend& t) { t.port(Action::kReplayFaster); };
  viewer.at_frame[200] = [](TypingBackend& t) {
    t.port(Action::kReplayPause);
    t.at_rest[2] = [](TypingBackend& u) { u.port(Action::kReplayStep); };
    t.at_rest[4] = [](TypingBackend& u) { u.port(Action::kReplayStep); };
    t.at_rest[6] = [](TypingBackend& u) { u.port(Action::kReplayPause); };
  };
  viewer.at_frame[300] = [](TypingBackend& t) { t.port(Action::kReplayForward); };
  viewer.at_frame[310] = [](TypingBackend& t) { t.type("0000"); };  // ignored: a replay plays
  viewer.at_frame[320] = [](TypingBackend& t) { t.port(Action::kTakeOver); };
  viewer.at_frame[330] = [](TypingBackend& t) { t.type("0"); };
  viewer.at_frame[350] = [](TypingBackend& t) { t.type("n"); };
  viewer.at_frame[370] = [](TypingBackend& t) { t.type("x"); };
  fresh_program();
  expect_recording_replays_to_the_trace(again, viewer);

  // Up to the take-over the frames are the replay's, seeks and all.
  const std::string taken = read_file(again.trace);
  const std::string taken_rec = read_file(again.record);
  runner::KeyScript s;
  std::string err;
  ASSERT_TRUE(runner::parse_key_script(taken_rec, s, err)) << err;
  ASSERT_TRUE(s.end.has_value());
  EXPECT_EQ(s.seed, 4242u);
  // The first key of the player's comes after the take-over; the keys
  // before are the replay's.
  std::uint64_t took = 0;
  for (const auto& k : s.keys) {
    if (k.key.code == '0' && k.tick > took) took = k.tick;
  }
  ASSERT_GT(took, 0u);
  EXPECT_EQ(lines_up_to(taken, took - 1), lines_up_to(straight, took - 1));
  EXPECT_NE(lines_up_to(taken, took - 1), "");
  EXPECT_TRUE(std::any_of(viewer.messages.begin(), viewer.messages.end(),
                          [](const std::string& m) { return m.find("frame ") != std::string::npos; }));
}

TEST_F(Play, BadInputIsOneLineAndStatus2BeforeTheWindowOpens) {
  std::ofstream(path("old.rec"), std::ios::binary) << "seed 1\n";
  std::ofstream(path("bad.rec")) << "seed 1\nmode vga\n10 space\n20 lefty\n";
  const std::string dir = dir_.string();
  struct Case {
    Options o;
    std::string err;
  };
  auto rec = [](std::string r, std::string trace = {}) {
    Options o;
    o.record = std::move(r);
    o.trace = std::move(trace);
    return o;
  };
  auto rep = [](std::string r, std::string trace = {}) {
    Options o;
    o.replay = std::move(r);
    o.trace = std::move(trace);
    return o;
  };
  std::ofstream(path("kept.rec"), std::ios::binary) << "seed 1\nmode vga\nend 5\n";
  std::vector<Case> cases = {
      {rec(path("old.rec")), "kalvex: --record: '" + path("old.rec") + "' exists (--force replaces it)\n"},
      {rec(dir + "/none/x.rec"),
       "kalvex: --record: cannot create '" + dir + "/none/x.rec': No such file or directory\n"},
      {rec(path("new.rec"), dir + "/none/t.jsonl"),
       "kalvex: --trace: cannot create '" + dir + "/none/t.jsonl': No such file or directory\n"},
      {rep(path("bad.rec")), "kalvex: --replay '" + path("bad.rec") + "' line 4: unknown key 'lefty'\n"},
      // The trace must not be the file read or recorded, by any name.
      {rep(path("kept.rec"), path("kept.rec")),
       "kalvex: --trace: '" + path("kept.rec") + "' is the replay file, which it would overwrite\n"},
      {rec(path("new.rec"), dir + "/./new.rec"),
       "kalvex: --trace: '" + dir + "/./new.rec' is the recording's file (--record)\n"},
      {rep(path("none.rec")),
       "kalvex: --replay: cannot open '" + path("none.rec") + "': No such file or directory\n"},
  };
#ifndef _WIN32  // links are left to the system on Windows
  fs::create_symlink(path("bad.rec"), path("link.rec"));
  cases.push_back({rec(path("link.rec"), path("bad.rec")),
                   "kalvex: --trace: '" + path("bad.rec") + "' is the recording's file (--record)\n"});
#endif
  for (const Case& c : cases) {
    TypingBackend b(1);
    ::testing::internal::CaptureStderr();
    const int status = play(c.o, b);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(status, 2) << c.err;
    EXPECT_FALSE(b.opened) << c.err;
  }
  EXPECT_EQ(read_file(path("old.rec")), "seed 1\n");
  EXPECT_EQ(read_file(path("kept.rec")), "seed 1\nmode vga\nend 5\n");
  EXPECT_FALSE(fs::exists(path("new.rec"))) << "a recording left behind by a failed start";

  // --force replaces the file; a full disk is a write error before the game.
  Options force = rec(path("old.rec"));
  force.force = true;
  fresh_program();
  TypingBackend b(3);
  b.at_frame[10] = [](TypingBackend&) { throw plat::RunEnded{0}; };
  ASSERT_EQ(play(force, b), 0);
  EXPECT_EQ(read_file(path("old.rec")).find("seed 3\nmode vga\n"), read_file(path("old.rec")).find("seed"));
#ifndef _WIN32  // Linux's full device
  if (fs::exists("/dev/full")) {
    Options full = rec("/dev/full");
    full.force = true;
    TypingBackend f(1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(play(full, f), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "kalvex: --record: cannot write '/dev/full': No space left on device\n");
    EXPECT_FALSE(f.opened);
  }
#endif
}

}  // namespace
}  // namespace kalvex::window
