#include "tools/play/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/text_util.h"
#include "platform/seam/backend.h"
#include "tools/option_table.h"
#include "tools/runner/driver.h"
#include "tools/runner/key_script.h"

namespace kalvex::window {

using plat::in_quotes;

Recorder::~Recorder() {
  if (fd_ >= 0) ::close(fd_);
}

bool Recorder::write_all(const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;  // a signal that ends the game must not lose a line
    if (n <= 0) {
      error_ = "--record: cannot write " + in_quotes(path_) + ": " + std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Recorder::open(const std::string& path, bool force, std::uint32_t seed, std::string& error) {
  path_ = path;
  const std::string name = in_quotes(path);
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  struct stat st {};
  if (force && ::lstat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "--record: cannot replace " + name + ": " + std::strerror(errno);
        return false;
      }
    } else {
      flags = O_WRONLY | O_TRUNC | O_CLOEXEC;  // a pipe or a device: written as it is
    }
  }
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) {
    error = errno == EEXIST ? "--record: " + name + " exists (--force replaces it)"
                            : "--record: cannot create " + name + ": " + std::strerror(errno);
    return false;
  }
  const std::string header = std::string("# kalvex ") + cli::version() +
                             " recording: kalvex --replay FILE, or kalvex-headless --keys FILE\n"
                             "seed " +
                             std::to_string(seed) + "\nmode vga\n";
  if (!write_all(header)) {
    error = error_;
    discard();
    return false;
  }
  return true;
}

void Recorder::on_key(std::uint64_t tick, plat::Keystroke key) {
  if (fd_ < 0) return;
  if (line_.empty()) {
    line_tick_ = tick;
    line_ = std::to_string(tick);
  }
  line_ += ' ';
  line_ += runner::key_name(key);
}

void Recorder::on_tick(std::uint64_t) {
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
  if (ok && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error_ = "--record: cannot write " + in_quotes(path_) + ": " + std::strerror(errno);
    ok = false;
  }
  if (::close(fd_) != 0 && ok) {
    error_ = "--record: cannot write " + in_quotes(path_) + ": " + std::strerror(errno);
    ok = false;
  }
  fd_ = -1;
  if (!ok) error = error_;
  return ok;
}

void Recorder::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path_.c_str());
}

}  // namespace kalvex::window
