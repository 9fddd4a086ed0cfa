#include "platform/os/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/os/png.h"
#include "platform/os/system.h"
#include "platform/os/text_util.h"

namespace kalvex::plat {

namespace {

// The value of a `NAME="..."` line, backslash escapes undone; false when the
// line is not one.
bool quoted_value(std::string_view line, std::string_view name, std::string& out) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line.substr(i, name.size()) != name) return false;
  i = line.find_first_not_of(" \t", i + name.size());
  if (i == std::string_view::npos || line[i] != '=') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string_view::npos || line[i] != '"') return false;
  std::string v;
  for (++i; i < line.size(); ++i) {
    if (line[i] == '"') {
      out = std::move(v);
      return true;
    }
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    v += line[i];
  }
  return false;  // no closing quote
}

}  // namespace

std::string pictures_dir(std::string_view home, std::string_view user_dirs) {
  std::string found;
  std::size_t pos = 0;
  while (pos <= user_dirs.size()) {
    std::size_t end = user_dirs.find('\n', pos);
    if (end == std::string_view::npos) end = user_dirs.size();
    std::string v;
    // The last line that names the folder counts, as the desktop reads it.
    if (quoted_value(user_dirs.substr(pos, end - pos), "XDG_PICTURES_DIR", v)) {
      if (v.rfind("$HOME", 0) == 0 && (v.size() == 5 || v[5] == '/')) {
        found = std::string(home) + v.substr(5);
      } else if (!v.empty() && v[0] == '/') {
        found = v;
      }
    }
    pos = end + 1;
  }
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  return found.empty() ? std::string(home) + "/Pictures" : found;
}

std::string screenshot_name(const std::tm& t, int n, std::string_view ext) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &t);
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on chains of +.
  std::string name = "kalvex_";
  name += stamp;
  if (n > 1) {
    name += '_';
    name += std::to_string(n);
  }
  name += ext;
  return name;
}

bool save_screenshot(const Surface& s, const std::string& dir, std::time_t now, std::string& path,
                     std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec && !fs::is_directory(dir)) {
    error = "cannot make the folder " + in_quotes(dir, 4096) + ": " + ec.message();
    return false;
  }
  const std::tm local = os::local_time(now);
  // The picture is written whole under a hidden temporary name first, then
  // given the first free name in one step that never replaces a file, ours
  // or another program's: a kill at any moment leaves no empty or half
  // picture under a screenshot's name.
  std::string temp = (fs::path(dir) / ".kalvex_screenshot.XXXXXX").string();
  std::FILE* f = os::create_unique_file(temp);
  if (f == nullptr) {
    error = "cannot create a file in " + in_quotes(dir, 4096) + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(f);
  if (!write_png(temp, s, error)) {
    os::remove_file(temp);
    return false;
  }
  for (int n = 1;; ++n) {
    const std::string candidate = (fs::path(dir) / screenshot_name(local, n)).string();
    const int err = os::publish_new_file(temp, candidate);
    if (err == EEXIST) continue;
    if (err != 0) {
      error = "cannot create " + in_quotes(candidate, 4096) + ": " + std::strerror(err);
      os::remove_file(temp);
      return false;
    }
    path = candidate;
    return true;
  }
}

}  // namespace kalvex::plat
