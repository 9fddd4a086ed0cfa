/*
 * Builds a recording as text and writes it to one open descriptor, a whole line at a time. open()
 * puts down the header, on_key() gathers the keystrokes of a tick in line_, and on_tick() writes
 * that line once the tick is complete. written_ counts the bytes known to be whole, so a failed
 * write to a regular file can be cut back to it. The first failure stays in error_, which stops
 * rewrite() and end_now() from writing and which finish() hands on.
 */
#include "tools/play/recorder.h"

#include <cerrno>
#include <cstring>

#include "platform/os/system.h"
#include "platform/os/text_util.h"
#include "platform/seam/backend.h"
#include "tools/option_table.h"
#include "tools/runner/driver.h"
#include "tools/runner/key_script.h"

namespace kalvex::window {

using plat::in_quotes;
namespace os = plat::os;

Recorder::~Recorder() {
  if (fd_ >= 0) os::close_file(fd_);
}

bool Recorder::write_all(const std::string& text) {
  // Raised around the write so that end_now(), which may interrupt it from a signal handler, does
  // not put its end line into the middle of this text.
  writing_ = true;
  const int err = os::write_all(fd_, text.data(), text.size());
  writing_ = false;
  if (err != 0) {
    error_ = "--record: cannot write " + in_quotes(path_) + ": " + std::strerror(err);
    // Half a line could replay as another key: the file keeps whole lines.
    if (regular_ && os::cut_file(fd_, written_) == 0 && written_ > 0) {
      error_ += "; the recording is incomplete, cut back to its last whole line";
    } else if (written_ > 0) {
      error_ += "; the recording is incomplete";
    }
    return false;
  }
  // Counted only after the whole text is out: with 120 bytes kept and a 9-byte line that fails
  // after 4, the file is cut back to 120.
  written_ += text.size();
  return true;
}

bool Recorder::open(const std::string& path, bool force, std::uint32_t seed, runner::ScreenMode screen,
                    std::string& error) {
  path_ = path;
  const std::string name = in_quotes(path);
  os::OpenMode mode = os::OpenMode::create_new;
  // Without `force` the path is not looked at: create_new then fails with EEXIST if something is
  // there.
  const os::PathKind kind = force ? os::path_kind(path, false) : os::PathKind::missing;
  if (kind == os::PathKind::regular || kind == os::PathKind::link) {
    if (const int err = os::remove_file(path); err != 0 && err != ENOENT) {
      error = "--record: cannot replace " + name + ": " + std::strerror(err);
      return false;
    }
  } else if (kind == os::PathKind::other) {
    mode = os::OpenMode::truncate;  // a pipe or a device: written as it is
  }
  fd_ = os::open_for_writing(path, mode);
  if (fd_ < 0) {
    error = errno == EEXIST ? "--record: " + name + " exists (--force replaces it)"
                            : "--record: cannot create " + name + ": " + std::strerror(errno);
    return false;
  }
  regular_ = os::file_id(fd_).regular;
  written_ = 0;
  screen_ = screen;
  if (!write_all(header(seed))) {
    error = error_;
    discard();
    return false;
  }
  return true;
}

std::string Recorder::header(std::uint32_t seed) const {
  std::string text = std::string("# kalvex ") + cli::version() +
                     " recording: kalvex --replay FILE, or kalvex-headless --keys FILE\n";
  if (!note_.empty()) text += "# " + note_ + "\n";
  return text + "seed " + std::to_string(seed) + "\nmode " + runner::mode_name(screen_) + "\n";
}

// Keys are taken in order of tick, neighbours of one tick sharing a line: ticks 5, 5, 9 with
// `upto` 8 give one line for tick 5.
void Recorder::rewrite(std::uint32_t seed, const std::vector<plat::TimedKey>& keys, std::uint64_t upto) {
  if (fd_ < 0 || !error_.empty()) return;
  line_.clear();
  // Set before the return for pipes below, so keys entering again are skipped there too.
  skip_until_ = upto;
  skipping_ = true;
  std::string text = header(seed);
  std::vector<plat::Keystroke> tick_keys;
  for (std::size_t i = 0; i < keys.size() && keys[i].tick <= upto;) {
    const std::uint64_t t = keys[i].tick;
    tick_keys.clear();
    for (; i < keys.size() && keys[i].tick == t; ++i) tick_keys.push_back(keys[i].key);
    text += runner::key_line(t, tick_keys);
  }
  // A pipe or a device cannot be cut: what went there stays as it is.
  if (!regular_) return;
  if (const int err = os::cut_and_seek(fd_, 0); err != 0) {
    error_ = "--record: cannot write " + in_quotes(path_) + ": " + std::strerror(err);
    throw plat::RunEnded{runner::kWriteFailed};
  }
  written_ = 0;
  if (!write_all(text)) throw plat::RunEnded{runner::kWriteFailed};
}

void Recorder::on_key(std::uint64_t tick, plat::Keystroke key) {
  if (fd_ < 0) return;
  if (skipping_ && tick <= skip_until_) return;
  if (line_.empty()) {
    line_tick_ = tick;
    line_ = std::to_string(tick);
  }
  line_ += ' ';
  line_ += runner::key_name(key);
}

void Recorder::on_tick(std::uint64_t tick) {
  // Kept even for a tick without keys, as end_now() takes its end tick from here.
  tick_ = tick;
  if (fd_ < 0 || line_.empty()) return;
  line_ += '\n';
  const bool ok = write_all(line_);
  line_.clear();
  if (!ok) throw plat::RunEnded{runner::kWriteFailed};
}

bool Recorder::finish(std::uint64_t end_tick, std::string& error) {
  if (fd_ < 0) return true;
  bool ok = error_.empty();
  if (ok && !line_.empty()) {
    // Keys of a tick that did not complete (the run ended inside it).
    line_ += '\n';
    ok = write_all(line_);
    line_.clear();
  }
  if (ok) ok = write_all("end " + std::to_string(end_tick) + "\n");
  // EINVAL and EROFS are what a sync gives on a file that cannot be synced, such as a pipe, so
  // they do not count as failures.
  if (const int err = ok ? os::sync_file(fd_) : 0; err != 0 && err != EINVAL && err != EROFS) {
    error_ = "--record: cannot write " + in_quotes(path_) + ": " + std::strerror(err);
    ok = false;
  }
  // Closed even after a failure, but a close error does not replace an earlier message.
  if (const int err = os::close_file(fd_); err != 0 && ok) {
    error_ = "--record: cannot write " + in_quotes(path_) + ": " + std::strerror(err);
    ok = false;
  }
  fd_ = -1;
  if (!ok) error = error_;
  return ok;
}

void Recorder::discard() {
  if (fd_ < 0) return;
  os::close_file(fd_);
  fd_ = -1;
  if (os::path_kind(path_, true) == os::PathKind::regular) os::remove_file(path_);
}

bool Recorder::end_now(bool discard) noexcept {
  if (fd_ < 0) return true;
  if (discard) {
    if (regular_) os::remove_file(path_);
    return true;
  }
  // After an interrupted or failed write the file may not end at a whole line, so no end line is
  // added.
  if (writing_ || !error_.empty()) return false;
  // "end T\n", written out by hand: nothing here may allocate.
  char text[32] = "end ";
  char digits[24];
  int n = 0;
  std::uint64_t t = tick_;
  // Digits come out last first, 407 as 7, 0, 4, and are copied back reversed; the do loop gives
  // tick 0 its one digit. A 64-bit tick has at most 20 digits, so both arrays suffice.
  do {
    digits[n++] = static_cast<char>('0' + t % 10);
    t /= 10;
  } while (t != 0);
  std::size_t len = 4;
  while (n > 0) text[len++] = digits[--n];
  text[len++] = '\n';
  if (os::write_all(fd_, text, len) != 0) {
    if (regular_) os::cut_file(fd_, written_);
    return false;
  }
  return true;
}

}  // namespace kalvex::window
