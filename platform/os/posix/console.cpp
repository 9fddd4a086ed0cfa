// Standard streams and the console on POSIX systems: a terminal read raw for
// one key; streams carry bytes as they are already.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/end_signals.h"
#include "platform/os/posix/terminal.h"
#include "platform/os/system.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// The C library of the WebAssembly build takes every standard stream for a
// terminal; under node, node knows what the descriptor is. A page has none.
EM_JS(int, kalvex_fd_is_terminal, (int fd), {
  if (typeof process === 'undefined' || !process.versions || !process.versions.node) return 0;
  return require('tty').isatty(fd) ? 1 : 0;
});
#endif

namespace kalvex::plat::os {

const char* program_name() { return program_invocation_short_name; }

// A POSIX program always has the streams it was started with.
void attach_console() {}

void set_binary(std::FILE*) {}

bool is_terminal(std::FILE* f) {
#if defined(__EMSCRIPTEN__)
  return kalvex_fd_is_terminal(::fileno(f)) == 1;
#else
  return ::isatty(::fileno(f)) == 1;
#endif
}

int mute_stderr() {
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int null_fd = ::open(null_device(), O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDERR_FILENO);
    ::close(null_fd);
  }
  return saved;
}

void restore_stderr(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
}

void wait_console_key() {
  if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  static termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  end_signals::keep_terminal(&saved);
  end_signals::install(1, 0);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char key = 0;
    [[maybe_unused]] ssize_t n = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  end_signals::restore();
  end_signals::keep_terminal(nullptr);
}

}  // namespace kalvex::plat::os
