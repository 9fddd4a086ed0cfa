#include "platform/os/end_signals.h"

#include <termios.h>

#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "platform/os/posix/terminal.h"

namespace kalvex::plat::end_signals {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

// Everything the handlers read is set before they are installed.
volatile std::sig_atomic_t g_caught = 0;  // the signal, 0 for none
volatile std::sig_atomic_t g_status = 0;
volatile std::sig_atomic_t g_installed = 0;
unsigned g_grace_ms = 0;
const termios* volatile g_terminal = nullptr;
volatile LastWords g_last_words = nullptr;
struct sigaction g_old[kCount] {};
struct sigaction g_old_alarm {};

// The handlers and what they call make only async-signal-safe calls
// (signal, sigprocmask, raise, tcsetattr, write, _exit, and the last words,
// which must keep to such calls too).

// Ends the process by `sig` itself: its default action, with the signal
// unblocked (a handler runs with it blocked).
[[noreturn]] void die_by(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action of these signals ends the process
}

// Runs the last words once; the watchdog may fire while they run.
int last_words(int status) {
  static volatile std::sig_atomic_t said = 0;
  if (said != 0) return status;
  said = 1;
  const LastWords words = g_last_words;
  return words != nullptr ? words(status) : status;
}

[[noreturn]] void leave_now(int sig) {
  if (const termios* t = g_terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, t);
    // The terminal was waiting at a prompt: end its line.
    [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, "\n", 1);
  }
  if (g_status == kBySignal) {
    last_words(0);
    die_by(sig);
  }
  end_now(g_status);
}

extern "C" void on_alarm(int) { leave_now(g_caught); }

extern "C" void on_end_signal(int sig) {
  if (g_grace_ms == 0) leave_now(sig);
  if (g_caught != 0) return;  // the watchdog is running already
  g_caught = sig;
  // setitimer is a plain system call on Linux, safe in a handler.
  itimerval t{};
  t.it_value.tv_sec = static_cast<time_t>(g_grace_ms / 1000);
  t.it_value.tv_usec = static_cast<suseconds_t>(g_grace_ms % 1000 * 1000);
  setitimer(ITIMER_REAL, &t, nullptr);
}

void disarm() {
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
}

}  // namespace

void install(int status, unsigned grace_ms) {
  if (g_installed != 0) restore();
  g_caught = 0;
  g_status = status;
  g_grace_ms = grace_ms;
  disarm();

  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  for (const int sig : kSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns at once

  sa.sa_handler = on_alarm;
  sigaction(SIGALRM, &sa, &g_old_alarm);
  sa.sa_handler = on_end_signal;
  for (int i = 0; i < kCount; ++i) {
    sigaction(kSignals[i], nullptr, &g_old[i]);
    if (g_old[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &sa, nullptr);
  }
  g_installed = 1;
}

void restore() {
  if (g_installed == 0) return;
  for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &g_old[i], nullptr);
  disarm();
  sigaction(SIGALRM, &g_old_alarm, nullptr);
  g_installed = 0;
}

int caught_signal() { return g_caught; }

void end_by_signal(int sig) {
  restore();
  die_by(sig);
}

void keep_terminal(const termios* saved) { g_terminal = saved; }

void set_last_words(LastWords words) { g_last_words = words; }

void end_now(int status) { _exit(last_words(status)); }

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace kalvex::plat::end_signals
