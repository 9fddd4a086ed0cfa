// Videos written by kalvex-headless --video, decoded back with Debian's
// ffmpeg: the pictures against the runner's shots, the frame times against
// the game's clock.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/png.h"
#include "platform/seam/headless_backend.h"
#include "platform/video/video_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

bool have_ffmpeg() {
  return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0;
}

#define SKIP_WITHOUT_FFMPEG()                                                        \
  do {                                                                               \
    if (!plat::videos_supported()) GTEST_SKIP() << "this build writes no videos";    \
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg and ffprobe to decode the video"; \
  } while (0)

std::string command_output(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A decoded video: its frames as RGB bytes and their start times.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::string> frames;   // width * height * 3 bytes each
  std::vector<std::int64_t> pts_ms;  // of each frame
  double duration_s = 0;
};

Decoded decode(const std::string& path, int width, int height) {
  Decoded d;
  d.width = width;
  d.height = height;
  const std::string raw =
      command_output("ffmpeg -v error -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  for (std::size_t at = 0; at + size <= raw.size(); at += size) d.frames.push_back(raw.substr(at, size));
  const std::string times = command_output(
      "ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" + path + "'");
  std::size_t pos = 0;
  while (pos < times.size()) {
    const std::size_t nl = times.find('\n', pos);
    const std::string line = times.substr(pos, nl - pos);
    if (!line.empty()) d.pts_ms.push_back(std::llround(std::stod(line) * 1000));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  // Packets come in decoding order; shown in the order of their times.
  std::sort(d.pts_ms.begin(), d.pts_ms.end());
  d.duration_s = std::stod(
      "0" + command_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'"));
  return d;
}

// The colour of screen pixel (x, y) in a decoded frame of `scale`: every
// pixel of its scale x scale block must have it, else 0xFFFFFFFF.
std::uint32_t block_colour(const std::string& rgb, int width, int scale, int x, int y) {
  std::uint32_t first = 0xFFFFFFFF;
  for (int dy = 0; dy < scale; ++dy) {
    for (int dx = 0; dx < scale; ++dx) {
      const std::size_t at = (static_cast<std::size_t>(y * scale + dy) * width + x * scale + dx) * 3;
      const std::uint32_t c = std::uint32_t(std::uint8_t(rgb[at])) << 16 |
                              std::uint32_t(std::uint8_t(rgb[at + 1])) << 8 | std::uint8_t(rgb[at + 2]);
      if (first == 0xFFFFFFFF) first = c;
      if (c != first) return 0xFFFFFFFF;
    }
  }
  return first;
}

// Whether a decoded frame shows exactly `shot` at `scale`.
bool equals_shot(const std::string& rgb, int width, int scale, const plat::Image& shot) {
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (block_colour(rgb, width, scale, x, y) != plat::kPalette[shot.at(x, y)]) return false;
    }
  }
  return true;
}

// The one colour of a frame filled with it, else none.
std::optional<std::uint32_t> uniform(const std::string& rgb) {
  for (std::size_t i = 3; i < rgb.size(); ++i) {
    if (rgb[i] != rgb[i % 3]) return std::nullopt;
  }
  return std::uint32_t(std::uint8_t(rgb[0])) << 16 | std::uint32_t(std::uint8_t(rgb[1])) << 8 |
         std::uint8_t(rgb[2]);
}

// PSNR in dB of a decoded frame against the exact picture of `shot`.
double psnr(const std::string& rgb, int width, int scale, const plat::Image& shot) {
  double sum = 0;
  const int height = shot.height * scale;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = plat::kPalette[shot.at(x / scale, y / scale)];
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
      for (int k = 0; k < 3; ++k) {
        const double e = double(std::uint8_t(rgb[at + k])) - double((c >> (16 - 8 * k)) & 0xFF);
        sum += e * e;
      }
    }
  }
  const double mse = sum / (double(width) * height * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A short stretch of a game with the pictures that are not frame ends: a
// ship lost (its five 100 ms flashes) and a pause of two idle ticks.
constexpr const char* kKeys = "151 right\n300 space\n420 up\n453 enter\n455 esc\n";
constexpr int kFirst = 418;
constexpr int kLast = 456;
constexpr std::uint32_t kFlash[] = {0x0000AA, 0x5555FF, 0xFFFFFF, 0x5555FF, 0x0000AA};

struct Export {
  test::Run run;
  std::vector<plat::Image> shots;  // frames kFirst..kLast
};

Export export_video(const test::TempFolder& dir, const std::string& name,
                    std::vector<std::string> extra = {}) {
  test::RunSpec request;
  request.args = {"--seed",        "7",
                  "--frames",      "458",
                  "--video",       dir / name,
                  "--video-range", std::to_string(kFirst) + "-" + std::to_string(kLast),
                  "--shot",        std::to_string(kFirst) + "-" + std::to_string(kLast),
                  "--out",         dir.path().string()};
  request.args.insert(request.args.end(), extra.begin(), extra.end());
  request.keys = kKeys;
  request.trace = false;
  Export e{test::run_headless(request), {}};
  for (int f = kFirst; f <= kLast; ++f) {
    char shot[32];
    std::snprintf(shot, sizeof shot, "frame-%06d.png", f);
    plat::Image img;
    std::string err;
    if (!plat::read_png(dir / shot, img, err)) ADD_FAILURE() << err;
    e.shots.push_back(img);
  }
  return e;
}

// Lossless exports decode to the runner's shots and the flash and pause
// pictures, each starting when the game's clock says; lossy ones to the same
// frames at the same times, each close to the exact picture.
TEST(Video, ExportsShowEveryPictureForItsTimeOnTheClock) {
  SKIP_WITHOUT_FFMPEG();
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int scale;
    std::int64_t tick_ms;  // the container's time unit
  };
  const Case cases[] = {
      {"game.mkv", {}, 2, 1},
      {"game.gif", {}, 2, 10},
      {"game.mp4", {"--video-lossless", "--video-scale", "1"}, 1, 1},
  };
  test::TempFolder dir("video");
  Decoded exact;  // the first case's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Export e = export_video(dir, c.name, c.extra);
    ASSERT_EQ(e.run.status, 0) << e.run.err;
    const Decoded d = decode(dir / c.name, 640 * c.scale, 480 * c.scale);
    ASSERT_EQ(d.frames.size(), d.pts_ms.size());

    // Each decoded picture is the next frame's shot, a flash colour, or the
    // paused picture; the game's clock says when each begins: a frame's
    // picture is shown through its retrace wait and 40 ms delay, a flash
    // for 100 ms, an idle tick of the pause for a second.
    std::size_t next_shot = 0;
    int flashes = 0;
    int idle = 0;
    const std::int64_t t0 = 40000;  // a play frame ends 40 ms after a retrace
    std::int64_t t = t0;
    for (std::size_t i = 0; i < d.frames.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(i));
      const std::int64_t start_ms = (t - t0 + 500) / 1000;
      EXPECT_NEAR(d.pts_ms[i], start_ms, c.tick_ms / 2);
      if (next_shot < e.shots.size() && equals_shot(d.frames[i], d.width, c.scale, e.shots[next_shot])) {
        ++next_shot;
        t += plat::until_retrace_us(t) + 40000;
      } else if (const auto colour = uniform(d.frames[i]); colour && flashes < 5) {
        EXPECT_EQ(*colour, kFlash[flashes]);
        ++flashes;
        t += 100000;
      } else {
        ++idle;
        t += 1000000;
      }
    }
    EXPECT_EQ(next_shot, e.shots.size());
    EXPECT_EQ(flashes, 5);
    EXPECT_EQ(idle, 2);
    EXPECT_NEAR(d.duration_s * 1000, double(t - t0) / 1000, double(c.tick_ms));
    if (exact.frames.empty()) exact = d;
  }

  const Decoded& want = exact;
  for (const char* name : {"game.mp4", "game.webm"}) {
    SCOPED_TRACE(name);
    const Export e = export_video(dir, name);
    ASSERT_EQ(e.run.status, 0) << e.run.err;
    const Decoded d = decode(dir / name, 1280, 960);
    ASSERT_EQ(d.frames.size(), want.frames.size());
    EXPECT_EQ(d.pts_ms, want.pts_ms);
    EXPECT_NEAR(d.duration_s, want.duration_s, 0.002);
    // The frames that are shots: 40 dB is far above a visible fault (a
    // wrong or shifted picture scores under 20).
    std::size_t shot = 0;
    for (std::size_t i = 0; i < d.frames.size() && shot < e.shots.size(); ++i) {
      if (!equals_shot(want.frames[i], 1280, 2, e.shots[shot])) continue;
      EXPECT_GE(psnr(d.frames[i], 1280, 2, e.shots[shot]), 40.0) << "frame " << kFirst + shot;
      ++shot;
    }
    EXPECT_EQ(shot, e.shots.size());
  }
}

TEST(Video, BadRequestsAreOneLineAndStatus2WithNothingWritten) {
  SKIP_WITHOUT_FFMPEG();
  test::TempFolder dir("video");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--video", dir / "game.avi"}, "--video: cannot tell the format of"},
      {{"--video", dir / "no/such/folder/game.mp4"}, "--video: cannot create"},
      {{"--video", dir / "game.mp4", "--video-scale", "0"}, "--video-scale: expected a whole number 1..8"},
      {{"--video", dir / "game.mp4", "--video-range", "9-3"}, "--video-range: expected frames A-B"},
      {{"--video-last", "30"}, "--video-last: only with --video"},
      {{"--video", dir / "game.gif", "--video-max-still", "0"}, "--video-max-still: expected whole seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    test::RunSpec request;
    request.args = c.args;
    request.args.insert(request.args.end(), {"--frames", "20"});
    request.trace = false;
    const test::Run run = test::run_headless(request);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.find(std::string("kalvex-headless: ") + c.message), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// A run stopped by a signal in the middle of its video leaves no file and
// no temporary file behind.
TEST(Video, StoppedExportLeavesNothing) {
  SKIP_WITHOUT_FFMPEG();
  test::TempFolder dir("video");
  const std::string path = dir / "game.mkv";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string headless = test::headless_path();
    ::execl(headless.c_str(), headless.c_str(), "--frames", "100000", "--video", path.c_str(),
            "--no-progress", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Once the temporary file has grown, the run is well inside its video.
  bool writing = false;
  for (int i = 0; i < 400 && !writing; ++i) {
    ::usleep(25000);
    for (const auto& entry : fs::directory_iterator(dir.path())) writing |= entry.file_size() > 0;
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(writing);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

#ifdef KALVEX_WINDOW_PATH
// kalvex --replay FILE --video OUT makes the runner's video of the recording,
// without a window.
TEST(Video, WindowProgramExportsAReplayAsTheRunnerDoes) {
  SKIP_WITHOUT_FFMPEG();
  test::TempFolder dir("video");
  { std::ofstream(dir / "game.kvx") << "seed 7\n" << kKeys << "end 458\n"; }
  const std::string window = "DISPLAY= " + std::string(KALVEX_WINDOW_PATH) + " --replay '" +
                             (dir / "game.kvx") + "' --video-range 418-456 --video '" + (dir / "window.gif") +
                             "'";
  const std::string runner = std::string(test::headless_path()) + " --keys '" + (dir / "game.kvx") +
                             "' --video-range 418-456 --video '" + (dir / "runner.gif") + "'";
  ASSERT_EQ(std::system(window.c_str()), 0);
  ASSERT_EQ(std::system(runner.c_str()), 0);
  const auto md5 = [&](const std::string& name) {
    return command_output("ffmpeg -v error -i '" + (dir / name) + "' -f framemd5 -");
  };
  const std::string want = md5("runner.gif");
  EXPECT_NE(want.find("0,"), std::string::npos);
  EXPECT_EQ(md5("window.gif"), want);
}
#endif

}  // namespace
}  // namespace kalvex
