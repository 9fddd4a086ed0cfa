// Files on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/os/system.h"

namespace kalvex::plat::os {

namespace {

#ifdef __EMSCRIPTEN__
// Under node the files are the host's, which node creates under the host
// process's mask; the runtime's own mask starts at 0777 and would leave them
// unreadable (-1: not under node, as in a browser).
// clang-format off
EM_JS(int, host_umask, (), {
  return (typeof process !== 'undefined' && typeof process.umask === 'function') ? process.umask() : -1;
});
// clang-format on
#endif

// The permissions open() with mode 0666 would give: mkstemp makes 0600.
mode_t created_mode() {
#ifdef __EMSCRIPTEN__
  if (const int host = host_umask(); host >= 0) return static_cast<mode_t>(0666 & ~host);
#endif
  // The mask can only be read by setting it; nothing else in the program
  // creates files on another thread meanwhile.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

PathKind path_kind(const std::string& path, bool follow_links) {
  struct stat st {};
  if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return PathKind::missing;
  if (S_ISREG(st.st_mode)) return PathKind::regular;
  if (S_ISLNK(st.st_mode)) return PathKind::link;
  return PathKind::other;
}

std::string resolve_links(const std::string& path) {
  if (path_kind(path, false) != PathKind::link) return path;
  // A dangling link is replaced by its target too: realpath cannot resolve
  // it, so follow it by hand a bounded number of times.
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (path_kind(p, false) != PathKind::link) return p;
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

std::size_t last_separator(std::string_view path) { return path.rfind('/'); }

bool backslash_separates() { return false; }

std::string in_folder(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

const char* null_device() { return "/dev/null"; }

std::FILE* create_unique_file(std::string& name) {
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = err;
  }
  return f;
}

int give_created_mode(std::FILE* f) { return ::fchmod(::fileno(f), created_mode()) == 0 ? 0 : errno; }

int replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int open_for_writing(const std::string& path, OpenMode mode) {
  const int flags =
      mode == OpenMode::create_new ? O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC : O_WRONLY | O_TRUNC | O_CLOEXEC;
  return ::open(path.c_str(), flags, 0666);
}

long write_some(int fd, const void* data, std::size_t n) { return static_cast<long>(::write(fd, data, n)); }

int write_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

int sync_file(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int close_file(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int cut_file(int fd, std::uint64_t size) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int publish_new_file(const std::string& temp, const std::string& name) {
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Kernels and file systems without the flag fall back to a hard link.
  if (errno != EINVAL && errno != ENOSYS && errno != EPERM) return errno;
#endif
  // link() fails with EEXIST rather than replace; the temporary name then
  // goes, leaving the file under `name` alone.
  if (::link(temp.c_str(), name.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

namespace {

FileId id_of(const struct stat& st) {
  FileId id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.valid = true;
  id.regular = S_ISREG(st.st_mode);
  id.pipe = S_ISFIFO(st.st_mode);
  id.size = static_cast<std::uint64_t>(st.st_size);
  return id;
}

}  // namespace

FileId file_id(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? id_of(st) : FileId{};
}

FileId file_id(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? id_of(st) : FileId{};
}

bool name_fits(const std::string& dir, std::size_t length) {
  const long name_max = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return name_max <= 0 || length <= static_cast<std::size_t>(name_max);
}

void stop_waiting_on_pipe(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int cut_and_seek(int fd, std::uint64_t length) {
  if (const int err = cut_file(fd, length); err != 0) return err;
  return ::lseek(fd, static_cast<off_t>(length), SEEK_SET) == static_cast<off_t>(length) ? 0 : errno;
}

}  // namespace kalvex::plat::os
