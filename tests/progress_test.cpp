// The progress line of kalvex-headless: on a terminal only, rewritten in
// place and cleared at the end; never in a pipe or a file.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/video/video_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace.h"

namespace kalvex {
namespace {

// Runs kalvex-headless with `args` on a fresh pseudo-terminal (its standard
// streams) and returns what it wrote there.
std::string on_terminal(std::vector<std::string> args) {
  std::vector<char*> argv;
  const std::string program = test::headless_path();
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  std::string out;
  if (pid < 0) return out;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has gone
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(master);
  waitpid(pid, nullptr, 0);
  return out;
}

TEST(Progress, ALineOnTheTerminalOnlyAndClearedAtTheEnd) {
  if (!plat::videos_supported()) GTEST_SKIP() << "this build writes no videos";
  test::TempFolder dir("progress");
  const std::string gif = dir / "game.gif";
  const struct {
    std::vector<std::string> args;
    bool line;
  } cases[] = {
      {{"--frames", "150", "--video-scale", "1", "--video", gif},
       true},                                     // a video export shows it from the start
      {{"--frames", "150", "--progress"}, true},  // asked for
      {{"--frames", "150"}, false},               // a short run without a video: no line
      {{"--frames", "150", "--video-scale", "1", "--video", gif, "--no-progress"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 2 ? c.args[2] + " " + c.args.back() : "--frames 150");
    const std::string out = on_terminal(c.args);
    if (!c.line) {
      EXPECT_EQ(out, "");
      continue;
    }
    EXPECT_EQ(out.rfind("\rframe ", 0), 0u) << out;
    EXPECT_NE(out.find(" of 150, "), std::string::npos) << out;
    EXPECT_NE(out.find(" frames/s, "), std::string::npos) << out;
    EXPECT_NE(out.find(" left\033[K"), std::string::npos) << out;
    EXPECT_EQ(out.find('\n'), std::string::npos) << out;  // one line, rewritten
    EXPECT_TRUE(out.ends_with("\r\033[K")) << out;        // and cleared
  }
  // A pipe gets nothing of it, even when asked for.
  test::RunSpec request;
  request.args = {"--frames", "150", "--video-scale", "1", "--video", gif, "--progress"};
  request.trace = false;
  const test::Run run = test::run_headless(request);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace kalvex
