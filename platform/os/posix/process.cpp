#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/system.h"

namespace kalvex::plat::os {

namespace {

// How much lower the helper runs: what it does waits for no one, and the
// game's window must keep its frames.
constexpr int kHelperNice = 19;

}  // namespace

long start_helper(int (*serve)(int in, int out), int& to_helper, int& from_helper) {
  int requests[2];
  int results[2];
  if (::pipe2(requests, O_CLOEXEC) != 0) return -1;
  if (::pipe2(results, O_CLOEXEC) != 0) {
    ::close(requests[0]);
    ::close(requests[1]);
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {requests[0], requests[1], results[0], results[1]}) ::close(fd);
    return -1;
  }
  if (pid == 0) {
    ::close(requests[1]);
    ::close(results[0]);
    // Ctrl+C and a closed terminal are for the game: a clip being made is
    // finished, and the helper ends when the game has gone.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    ::setpriority(PRIO_PROCESS, 0, kHelperNice);
    ::_exit(serve(requests[0], results[1]));
  }
  ::close(requests[0]);
  ::close(results[1]);
  // Neither end blocks the game: what cannot be written now is written later.
  ::fcntl(results[0], F_SETFL, ::fcntl(results[0], F_GETFL) | O_NONBLOCK);
  ::fcntl(requests[1], F_SETFL, ::fcntl(requests[1], F_GETFL) | O_NONBLOCK);
  to_helper = requests[1];
  from_helper = results[0];
  return pid;
}

int run_in_copy(int (*job)(void*), void* arg) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(job(arg) & 0xFF);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long read_some(int fd, void* data, std::size_t n) { return static_cast<long>(::read(fd, data, n)); }

}  // namespace kalvex::plat::os
