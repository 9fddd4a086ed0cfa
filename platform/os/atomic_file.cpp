#include "platform/os/atomic_file.h"

#include <cerrno>
#include <cstring>

#include "platform/os/system.h"
#include "platform/os/text_util.h"

namespace kalvex::plat {

bool AtomicFile::open(const std::string& path, std::string& error) {
  discard();
  path_ = path;
  target_ = os::resolve_links(path);
  if (os::path_kind(target_, true) == os::PathKind::other) {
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
  const std::size_t slash = os::last_separator(target_);
  const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // The temporary name is shortened below, so it would be made where the
  // final name cannot: a name the folder cannot hold is refused now, not
  // after all the work.
  if (!os::name_fits(dir, base.size())) {
    error = "cannot create " + in_quotes(path) + ": " + std::strerror(ENAMETOOLONG);
    return false;
  }
  if (base.size() > 200) base.resize(200);
  std::string name = dir + "." + base + ".XXXXXX";
  file_ = os::create_unique_file(name);
  if (!file_) {
    error = "cannot create " + in_quotes(path) + ": " + std::strerror(errno);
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
  if (err == 0 && !temp_.empty()) err = os::give_created_mode(file_);
  if (std::fclose(file_) != 0 && err == 0) err = errno ? errno : EIO;
  file_ = nullptr;
  if (err == 0 && !temp_.empty()) err = os::replace_file(temp_, target_);
  if (err != 0) {
    error = "cannot write " + in_quotes(path_) + ": " + std::strerror(err);
    if (!temp_.empty()) os::remove_file(temp_);
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void AtomicFile::discard_now() noexcept {
  if (!temp_.empty()) os::remove_file(temp_);
}

void AtomicFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) os::remove_file(temp_);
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
