#include "tools/play/clip.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/os/screenshot.h"
#include "platform/os/system.h"
#include "platform/os/text_util.h"
#include "platform/video/video_writer.h"
#include "tools/runner/driver.h"
#include "tools/runner/key_script.h"

namespace kalvex::window {

namespace {

using plat::in_quotes;

// What the helper says of a clip, one line each: "saved TICK PATH" (the clip
// ends with the picture of that tick) or "failed".
constexpr std::string_view kSaved = "saved ";

// The helper's side. A request is "LENGTH\n" and then LENGTH bytes: the
// folder on the first line, the recording of the run so far after it.
int g_out = -1;  // where the helper and its copies write their lines

void tell(const std::string& line) {
  std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const long n = plat::os::write_some(g_out, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the game has gone
    done += static_cast<std::size_t>(n);
  }
}

// In a fresh copy of the helper: the run again, headless, into a hidden
// file of the folder, which then takes the first free clip name.
int make_clip(void* arg) {
  const std::string& request = *static_cast<const std::string*>(arg);
  const std::size_t nl = request.find('\n');
  std::string dir = request.substr(0, nl);
  if (dir.empty()) dir = plat::os::default_screenshot_dir();
  runner::KeyScript script;
  std::string error;
  if (dir.empty()) {
    std::fprintf(stderr, "kalvex: clip: no folder for clips (HOME is not set; try --screenshot-dir)\n");
    tell("failed");
    return 1;
  }
  if (!runner::parse_key_script(std::string_view(request).substr(nl + 1), script, error, "clip")) {
    std::fprintf(stderr, "kalvex: clip: %s\n", error.c_str());
    tell("failed");
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec && !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "kalvex: clip: cannot make the folder %s: %s\n", in_quotes(dir, 4096).c_str(),
                 ec.message().c_str());
    tell("failed");
    return 1;
  }
  // A name of its own, so that two games saving clips into one folder at
  // once never share it.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string hidden =
      (std::filesystem::path(dir) / (".kalvex-clip-" + std::to_string(stamp) + ".mp4")).string();
  runner::Options options;
  options.video.path = hidden;
  options.video.last_ms = ClipMaker::kClipMs;
  options.progress = runner::Progress::kOff;
  // One encoder thread: the clip takes a few seconds longer, and never more
  // than one processor from the game.
  options.video.threads = 1;
  const std::uint64_t end = script.end.value_or(0);
  if (runner::run(options, std::move(script), "kalvex: clip") != 0) {
    plat::os::remove_file(hidden);
    tell("failed");
    return 1;
  }
  const std::tm local = plat::os::local_time(std::time(nullptr));
  for (int n = 1;; ++n) {
    const std::string path = (std::filesystem::path(dir) / plat::screenshot_name(local, n, ".mp4")).string();
    const int err = plat::os::publish_new_file(hidden, path);
    if (err == EEXIST) continue;
    if (err != 0) {
      std::fprintf(stderr, "kalvex: clip: cannot create %s: %s\n", in_quotes(path, 4096).c_str(),
                   std::strerror(err));
      plat::os::remove_file(hidden);
      tell("failed");
      return 1;
    }
    tell(std::string(kSaved) + std::to_string(end) + " " + path);
    return 0;
  }
}

// The helper: takes requests until the game has gone, one clip at a time.
int serve(int in, int out) {
  g_out = out;
  std::string buffer;
  char chunk[1 << 16];
  for (;;) {
    const long n = plat::os::read_some(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    buffer.append(chunk, static_cast<std::size_t>(n));
    for (;;) {
      const std::size_t nl = buffer.find('\n');
      if (nl == std::string::npos) break;
      const std::size_t length = std::strtoull(buffer.c_str(), nullptr, 10);
      if (buffer.size() - nl - 1 < length) break;
      std::string request = buffer.substr(nl + 1, length);
      buffer.erase(0, nl + 1 + length);
      // Each clip is made by a copy of the helper, whose game has never run.
      if (plat::os::run_in_copy(make_clip, &request) < 0) tell("failed");
    }
  }
}

}  // namespace

ClipMaker::~ClipMaker() {
  // The helper ends once it has read what was asked for.
  if (to_helper_ >= 0) plat::os::close_file(to_helper_);
  if (from_helper_ >= 0) plat::os::close_file(from_helper_);
}

void ClipMaker::start() {
  if (!plat::videos_supported()) {
    unavailable_ = "this build of kalvex writes no videos";
    return;
  }
  helper_ = plat::os::start_helper(serve, to_helper_, from_helper_);
  if (helper_ < 0)
    unavailable_ = std::string("cannot start the helper that makes clips: ") + std::strerror(errno);
}

void ClipMaker::on_key(std::uint64_t tick, plat::Keystroke key) {
  // The keys up to the tick gone back to enter again as the game runs to it.
  if (back_ && tick <= back_to_) return;
  keys_.push_back({tick, key});
}

void ClipMaker::on_back_to(std::uint64_t tick) {
  std::erase_if(keys_, [tick](const plat::TimedKey& k) { return k.tick > tick; });
  tick_ = std::min(tick_, tick);
  back_ = true;
  back_to_ = tick;
}

void ClipMaker::on_tick(std::uint64_t tick) {
  tick_ = tick;
  pump();
}

void ClipMaker::say(const std::string& text) {
  if (backend_) backend_->show_message(text);
}

void ClipMaker::request(const std::string& dir) {
  if (helper_ < 0) {
    std::fprintf(stderr, "kalvex: clip: %s\n", unavailable_.c_str());
    say("Clip not saved");
    return;
  }
  if (tick_ == 0) {
    say("Clip not saved: nothing played yet");
    return;
  }
  // The game runs on the screen of its mode: a 350-line screen is an EGA game.
  const runner::ScreenMode mode = plat::screen().height == runner::screen_height(runner::ScreenMode::kEga)
                                      ? runner::ScreenMode::kEga
                                      : runner::ScreenMode::kVga;
  const std::string recording = runner::recording_text("kalvex clip", plat::run_seed(), mode, keys_, tick_);
  const std::string body = dir + "\n" + recording;
  pending_ += std::to_string(body.size()) + "\n" + body;
  say("Saving a clip of the last 30 seconds");
  pump();
}

void ClipMaker::pump() {
  if (helper_ < 0) return;
  while (!pending_.empty()) {
    const long n = plat::os::write_some(to_helper_, pending_.data(), pending_.size());
    if (n <= 0) break;  // the pipe is full: the rest goes at a later tick
    pending_.erase(0, static_cast<std::size_t>(n));
  }
  char chunk[4096];
  long n = 0;
  while ((n = plat::os::read_some(from_helper_, chunk, sizeof chunk)) > 0)
    heard_.append(chunk, std::size_t(n));
  for (std::size_t nl; (nl = heard_.find('\n')) != std::string::npos; heard_.erase(0, nl + 1)) {
    const std::string line = heard_.substr(0, nl);
    if (line.rfind(kSaved, 0) == 0) {
      const std::size_t space = line.find(' ', kSaved.size());
      const std::string tick = line.substr(kSaved.size(), space - kSaved.size());
      const std::string path = line.substr(space + 1);
      std::printf("clip: %s (up to tick %s)\n", in_quotes(path, 4096).c_str(), tick.c_str());
      std::fflush(stdout);
      const std::size_t slash = path.find_last_of('/');
      say("Clip saved: " + path.substr(slash == std::string::npos ? 0 : slash + 1));
    } else {
      say("Clip not saved");
    }
  }
}

}  // namespace kalvex::window
