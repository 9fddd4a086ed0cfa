#include "platform/os/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/text_util.h"

namespace kalvex::plat {

namespace {

// The permissions open() with mode 0666 would give: mkstemp makes 0600.
mode_t created_mode() {
  // The mask can only be read by setting it; nothing else in the program
  // creates files on another thread meanwhile.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Where a symbolic link finally points, or `path` itself.
std::string resolve_links(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // A dangling link is replaced by its target too: realpath cannot resolve
  // it, so follow it by hand a bounded number of times.
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buf(static_cast<std::size_t>(PATH_MAX) + 1);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return p;
    std::string link(buf.data(), static_cast<std::size_t>(n));
    if (link.empty() || link[0] != '/') {
      const std::size_t slash = p.rfind('/');
      link = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
    }
    p = link;
  }
  return p;
}

}  // namespace

bool AtomicFile::open(const std::string& path, std::string& error) {
  discard();
  path_ = path;
  target_ = resolve_links(path);
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a pipe cannot be replaced by renaming; write it directly.
    file_ = std::fopen(target_.c_str(), "wb");
    if (!file_) {
      error = "cannot create " + in_quotes(path) + ": " + std::strerror(errno);
      return false;
    }
    temp_.clear();
    return true;
  }
  // ".NAME.XXXXXX" beside the target: hidden, and never matched by a glob of
  // the final names. A long name is shortened to leave room for the suffix.
  const std::size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (base.size() > 200) base.resize(200);
  std::string name = dir + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = "cannot create " + in_quotes(path) + ": " + std::strerror(errno);
    return false;
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    error = "cannot create " + in_quotes(path) + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(name.c_str());
    return false;
  }
  temp_ = std::move(name);
  return true;
}

bool AtomicFile::commit(std::string& error) {
  if (!file_) {
    error = "cannot write " + in_quotes(path_) + ": not open";
    return false;
  }
  // Buffered data can still fail to reach the disk here (a full disk).
  int err = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) err = errno ? errno : EIO;
  if (err == 0 && !temp_.empty() && ::fchmod(::fileno(file_), created_mode()) != 0) err = errno;
  if (std::fclose(file_) != 0 && err == 0) err = errno ? errno : EIO;
  file_ = nullptr;
  if (err == 0 && !temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    error = "cannot write " + in_quotes(path_) + ": " + std::strerror(err);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void AtomicFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool write_file_atomically(const std::string& path, std::string_view data, std::string& error) {
  AtomicFile f;
  if (!f.open(path, error)) return false;
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f.get()) != data.size()) {
    error = "cannot write " + in_quotes(path) + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return f.commit(error);
}

}  // namespace kalvex::plat
