// The user's folders and the local time on POSIX systems: the pictures
// folder is the desktop's XDG one.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/os/screenshot.h"
#include "platform/os/system.h"

namespace kalvex::plat::os {

namespace {

// An XDG base folder: the variable's value when it is an absolute path (a
// relative one is to be ignored), else `fallback` under HOME; empty without
// either.
std::string xdg_base(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  std::string base = home;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return (base == "/" ? "" : base) + "/" + fallback;
}

}  // namespace

std::string config_dir() {
  const std::string base = xdg_base("XDG_CONFIG_HOME", ".config");
  return base.empty() ? base : base + "/kalvex";
}

std::string state_dir() {
  const std::string base = xdg_base("XDG_STATE_HOME", ".local/state");
  return base.empty() ? base : base + "/kalvex";
}

std::string default_screenshot_dir() {
  const char* home_env = std::getenv("HOME");
  if (home_env == nullptr || *home_env == '\0') return {};
  std::string home = home_env;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // A relative XDG_CONFIG_HOME is to be ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string config_dir =
      config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config";
  std::string text;
  std::ifstream in(config_dir + "/user-dirs.dirs");
  if (in) {
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  return pictures_dir(home, text) + "/KALVEX";
}

std::string saves_dir() {
  // A relative XDG_DATA_HOME is to be ignored.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/kalvex/saves";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::string(home) + "/.local/share/kalvex/saves";
}

std::tm local_time(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

}  // namespace kalvex::plat::os
