/*
 * Starts a child with posix_spawn, its standard streams tied to files, and polls it until it ends
 * or a deadline passes. The result carries a start error, an exit status or a timeout mark, but
 * none of the output: the caller reads that from the files afterwards. Text passes through as_text
 * unchanged here.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/child_process.h"

namespace kalvex::test {

std::filesystem::path make_temp_folder(const std::filesystem::path& parent, const std::string& prefix,
                                       std::string& error) {
  std::string tmpl = (parent / (prefix + "XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) {
    error = std::strerror(errno);
    return {};
  }
  return tmpl;
}

const char* empty_input() { return "/dev/null"; }

std::string as_text(std::string written) { return written; }

ChildRun run_child(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
                   const std::string& err, std::chrono::milliseconds timeout) {
  ChildRun run;
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, hence strerror(rc) below and not errno.
  const int rc = posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    run.error = std::strerror(rc);
    return run;
  }
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + timeout;
  auto nap = std::chrono::microseconds(200);
  int st = 0;
  while (true) {
    const pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) break;
    // Zero means the child still runs; zero and EINTR both go on to the deadline check.
    if (r < 0 && errno != EINTR) return run;
    if (clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait ends; it reaps the child, which would otherwise
      // stay a zombie.
      waitpid(pid, &st, 0);
      run.timed_out = true;
      return run;
    }
    std::this_thread::sleep_for(nap);
    // Naps run 200, 400 and so on to 12800, then 20000 microseconds: a short run is noticed
    // quickly, a long one polled rarely.
    nap = std::min(nap * 2, std::chrono::microseconds(20000));
  }
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return run;
}

}  // namespace kalvex::test
