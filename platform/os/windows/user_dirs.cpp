// The user's folders and the local time on Windows: the pictures folder is
// the Pictures known folder.
#include <windows.h>
// after windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/os/system.h"

namespace kalvex::plat::os {

namespace {

std::string utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<std::size_t>(n - 1));
  return s;
}

// A known folder of the user's, without a separator at its end; empty when
// the system names none.
std::string known_folder(REFKNOWNFOLDERID id) {
  std::string dir;
  PWSTR path = nullptr;
  if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) dir = utf8(path);
  CoTaskMemFree(path);
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

// `name` in the known folder `id`, or empty.
std::string in_known_folder(REFKNOWNFOLDERID id, const char* name) {
  const std::string dir = known_folder(id);
  return dir.empty() ? dir : dir + "\\" + name;
}

}  // namespace

// Settings roam with the user's profile; the window's place is this
// machine's own.
std::string config_dir() { return in_known_folder(FOLDERID_RoamingAppData, "KALVEX"); }
std::string state_dir() { return in_known_folder(FOLDERID_LocalAppData, "KALVEX"); }
// Save states are the player's own, and follow them as the settings do.
std::string saves_dir() { return in_known_folder(FOLDERID_RoamingAppData, "KALVEX\\saves"); }

std::string default_screenshot_dir() {
  std::string dir = known_folder(FOLDERID_Pictures);
  if (dir.empty()) {
    // No known folder (a service account, say): the profile's Pictures.
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    if (profile == nullptr || *profile == L'\0') return {};
    dir = utf8(profile) + "\\Pictures";
  }
  return dir + "\\KALVEX";
}

std::tm local_time(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

}  // namespace kalvex::plat::os
