// The end signals on Windows: Ctrl+C and Ctrl+Break at the console, the
// console closing, the user logging off and the system shutting down, all
// through one console control handler. Windows runs the handler on a thread
// of its own, which is also the watchdog: it sleeps out the grace period and
// ends the process if it is still running. After a close, log-off or
// shutdown the system ends the process itself once the handler returns, so
// the handler returns only by ending it.
#include "platform/os/end_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace kalvex::plat::end_signals {

namespace {

// How a process ended by Ctrl+C reports it on Windows.
constexpr UINT kControlCExit = 0xC000013A;

std::atomic<int> g_caught{0};  // the signal, 0 for none
std::atomic<int> g_status{0};
std::atomic<unsigned> g_grace_ms{0};
std::atomic<bool> g_installed{false};
std::atomic<unsigned> g_generation{0};  // counts install() calls, to disarm a sleeping watchdog
std::atomic<LastWords> g_last_words{nullptr};

// The signal number a console event stands for, as a C program sees them.
int signal_of(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:
      return SIGTERM;  // close, log-off, shutdown
  }
}

// Runs the last words once; the watchdog may fire while they run.
int last_words(int status) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return status;
  const LastWords words = g_last_words.load();
  return words != nullptr ? words(status) : status;
}

[[noreturn]] void leave_now() {
  const int status = g_status.load();
  if (status == kBySignal) {
    last_words(0);
    ExitProcess(kControlCExit);
  }
  end_now(status);
}

BOOL WINAPI on_console_event(DWORD event) {
  if (!g_installed.load()) return FALSE;
  const unsigned generation = g_generation.load();
  if (g_grace_ms.load() == 0) leave_now();
  int expected = 0;
  const bool first = g_caught.compare_exchange_strong(expected, signal_of(event));
  const bool closing = event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT;
  if (!first && !closing) return TRUE;  // the watchdog is running already
  Sleep(g_grace_ms.load());
  // Still running: end it, unless the program put the handler away meanwhile.
  if (g_installed.load() && g_generation.load() == generation) leave_now();
  if (closing) leave_now();
  return TRUE;
}

}  // namespace

void install(int status, unsigned grace_ms) {
  if (g_installed.load()) restore();
  g_caught = 0;
  g_status = status;
  g_grace_ms = grace_ms;
  ++g_generation;
  g_installed = true;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void restore() {
  if (!g_installed.load()) return;
  SetConsoleCtrlHandler(on_console_event, FALSE);
  ++g_generation;
  g_installed = false;
}

int caught_signal() { return g_caught.load(); }

void set_last_words(LastWords words) { g_last_words = words; }

void end_now(int status) { ExitProcess(static_cast<UINT>(last_words(status))); }

// Windows has no SIGPIPE: a write to a pipe without a reader fails already.
void ignore_broken_pipe() {}

void end_by_signal(int) {
  restore();
  ExitProcess(kControlCExit);
}

}  // namespace kalvex::plat::end_signals
