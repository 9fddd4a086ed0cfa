// Screenshots of the indexed screen: palette PNG files at the screen's own
// size, named by the date and time, in a folder of the user's choice or in
// the desktop's pictures folder.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/draw/surface.h"

namespace kalvex::plat {

// The pictures folder as the desktop defines it: the XDG_PICTURES_DIR line of
// `user_dirs` (the text of ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs, in
// which the value is "$HOME/..." or an absolute path in double quotes), else
// `home`/Pictures. `home` has no trailing slash.
std::string pictures_dir(std::string_view home, std::string_view user_dirs);

// The file name of a screenshot (or a clip) taken at local time `t`, the n-th try (1 for
// the first) at a name that is not taken yet.
// `ext` is the file's extension (".png", ".mp4").
std::string screenshot_name(const std::tm& t, int n, std::string_view ext = ".png");

// Saves `s` in `dir` (made when missing) as a new file named by the local
// time `now`: an existing file is never replaced, another name is tried.
// Returns false with a one-line message when the folder or the file cannot
// be written.
bool save_screenshot(const Surface& s, const std::string& dir, std::time_t now, std::string& path,
                     std::string& error);

}  // namespace kalvex::plat
