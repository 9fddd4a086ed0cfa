// The "Press any key to halt:" prompt of the window program when its
// graphics cannot start: with no console to read a key from it ends at once;
// on a pseudo-terminal (POSIX only) every way out puts the terminal back as
// it was and ends with status 1.
#ifdef KALVEX_WINDOW_PATH

#include <gtest/gtest.h>
#ifndef _WIN32
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

// Without a console to read from (standard input a file or the null device,
// as from a script or the desktop) the prompt is shown and the program ends
// with status 1 at once, never waiting for a key that cannot come.
TEST(HaltPrompt, WithoutAConsoleItEndsAtOnce) {
  const kalvex::test::TempFolder dir("halt");
  const std::string out = dir / "out.txt", err = dir / "err.txt";
  const char* const old = std::getenv("SDL_VIDEODRIVER");
  const std::string saved = old != nullptr ? old : "";
#ifdef _WIN32
  _putenv_s("SDL_VIDEODRIVER", "no-such-driver");
#else
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
#endif
  const kalvex::test::ChildRun run = kalvex::test::run_child(
      {KALVEX_WINDOW_PATH, "--no-config"}, kalvex::test::empty_input(), out, err, std::chrono::seconds(20));
#ifdef _WIN32
  _putenv_s("SDL_VIDEODRIVER", saved.c_str());
#else
  if (old != nullptr) {
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
#endif
  ASSERT_TRUE(run.error.empty()) << run.error;
  EXPECT_FALSE(run.timed_out) << "the prompt waited for a key";
  EXPECT_EQ(run.status, 1);
  std::ifstream in(out, std::ios::binary);
  const std::string shown = kalvex::test::as_text(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  EXPECT_EQ(shown.rfind("Graphics error: cannot start video: ", 0), 0u) << shown;
  EXPECT_NE(shown.find("\nPress any key to halt:\n"), std::string::npos) << shown;
}

#ifndef _WIN32  // a pseudo-terminal

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The window program on a fresh pseudo-terminal, without a display.
class PromptRun {
 public:
  // The terminal's settings are fixed before the program starts, so that the
  // test never reads them after the program has already changed them.
  PromptRun() {
    int probe_master = -1, probe_slave = -1;
    if (openpty(&probe_master, &probe_slave, nullptr, nullptr, nullptr) == 0) {
      tcgetattr(probe_slave, &initial_);
      close(probe_master);
      close(probe_slave);
    }
    initial_.c_lflag |= ICANON | ECHO | ISIG;
    pid_ = forkpty(&master_, nullptr, &initial_, nullptr);
    if (pid_ == 0) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      // The test runner may have the signals ignored or blocked.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (const int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
      // No settings file of the user's may change what the program does.
      execl(KALVEX_WINDOW_PATH, KALVEX_WINDOW_PATH, "--no-config", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PromptRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PromptRun(const PromptRun&) = delete;
  PromptRun& operator=(const PromptRun&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  // The terminal's settings as the program found them.
  const termios& initial() const { return initial_; }
  const std::string& output() const { return out_; }

  // Reads the terminal until `text` has appeared and the program has put the
  // terminal into its key mode (no echo), for up to 20 s.
  bool wait_for_prompt(const std::string& text) {
    const auto t0 = Clock::now();
    while (ms_since(t0) < 20000) {
      read_some(50);
      termios t{};
      if (out_.find(text) != std::string::npos && tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) == 0) {
        return true;
      }
    }
    return false;
  }

  // Waits up to 5 s for the program to end; returns its wait status, or -1.
  int wait_exit() {
    const auto t0 = Clock::now();
    while (ms_since(t0) < 5000) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        read_some(0);
        return status;
      }
      read_some(5);
    }
    return -1;
  }

 private:
  void read_some(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buf[512];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) out_.append(buf, static_cast<std::size_t>(n));
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  termios initial_{};
  std::string out_;
};

TEST(HaltPrompt, TheTerminalComesBackOnEveryWayOut) {
  const struct {
    const char* name;
    const char* typed;  // sent to the terminal, or null
    int sig;            // sent to the program, or 0
  } cases[] = {
      {"a key", "x", 0},           {"Ctrl+C", "\x03", 0},
      {"SIGINT", nullptr, SIGINT}, {"SIGTERM", nullptr, SIGTERM},
      {"SIGHUP", nullptr, SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PromptRun run;
    ASSERT_TRUE(run.started()) << std::strerror(errno);
    const termios& before = run.initial();
    ASSERT_NE(before.c_lflag & ECHO, 0u);
    ASSERT_TRUE(run.wait_for_prompt("Press any key to halt:")) << run.output();
    EXPECT_NE(run.output().find("Graphics error: no display found (DISPLAY is not set)"), std::string::npos)
        << run.output();

    const auto t0 = Clock::now();
    if (c.typed != nullptr) {
      ASSERT_EQ(write(run.master(), c.typed, std::strlen(c.typed)), 1);
    }
    if (c.sig != 0) kill(run.pid(), c.sig);
    const int status = run.wait_exit();
    const double took = ms_since(t0);
    ASSERT_NE(status, -1) << "still running 5 s later";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    std::printf("halt prompt, %s: ended %.1f ms later\n", c.name, took);

    termios after{};
    ASSERT_EQ(tcgetattr(run.master(), &after), 0);
    const tcflag_t modes = ICANON | ECHO | ISIG;
    EXPECT_EQ(after.c_lflag & modes, before.c_lflag & modes);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  }
}

#endif  // _WIN32

}  // namespace

#endif  // KALVEX_WINDOW_PATH
