// Screenshots: the pictures folder as the desktop names it, the file names,
// and saving that never replaces a file.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/png.h"
#include "platform/os/screenshot.h"
#include "platform/os/system.h"
#include "tests/support/temp_folder.h"

namespace kalvex::plat {
namespace {

namespace fs = std::filesystem;

// The desktop's pictures folder of the freedesktop.org user folders: POSIX
// only (on Windows it is a known folder).
#ifndef _WIN32
TEST(Screenshot, PicturesFolderFromUserDirs) {
  const struct {
    const char* user_dirs;
    const char* want;
  } cases[] = {
      {"", "/home/u/Pictures"},
      {"# written by "
       "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "/home/u/Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/pics/\"", "/srv/pics"},  // absolute, no newline at the end
      {"  XDG_PICTURES_DIR = \"$HOME/My \\\"Pics\\\"\"\n", "/home/u/My \"Pics\""},    // spaces, escapes
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/u/b"},  // the last one counts
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", "/home/u/Pictures"},  // not $HOME
      {"XDG_PICTURES_DIR=\"relative/x\"\n", "/home/u/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/unclosed\n", "/home/u/Pictures"},
      {"#XDG_PICTURES_DIR=\"$HOME/off\"\nXDG_PICTURES_DIRS=\"/x\"\n", "/home/u/Pictures"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pictures_dir("/home/u", c.user_dirs), c.want) << c.user_dirs;
  }
}

TEST(Screenshot, DefaultFolderFollowsTheEnvironment) {
  const fs::path home = fs::temp_directory_path() / ("kalvex-shot-home-" + std::to_string(::getpid()));
  fs::create_directories(home / "cfg");
  std::ofstream(home / "cfg" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* saved_cfg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_cfg_s = saved_cfg ? saved_cfg : "";

  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
  EXPECT_EQ(os::default_screenshot_dir(), (home / "Fotos" / "KALVEX").string());
  setenv("XDG_CONFIG_HOME", "cfg", 1);  // relative: ignored, ~/.config is used
  EXPECT_EQ(os::default_screenshot_dir(), (home / "Pictures" / "KALVEX").string());
  unsetenv("HOME");
  EXPECT_EQ(os::default_screenshot_dir(), "");

  setenv("HOME", saved_home.c_str(), 1);
  if (saved_cfg) {
    setenv("XDG_CONFIG_HOME", saved_cfg_s.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  fs::remove_all(home);
}
#else
// The KALVEX folder in the Pictures known folder: a full path of the
// system's own form (drive, backslashes) under the user's profile.
TEST(Screenshot, DefaultFolderIsInThePicturesKnownFolder) {
  const std::string dir = os::default_screenshot_dir();
  ASSERT_GE(dir.size(), 10u) << dir;
  EXPECT_EQ(dir.substr(1, 2), ":\\") << dir;
  EXPECT_EQ(dir.substr(dir.size() - 7), "\\KALVEX") << dir;
  EXPECT_EQ(dir.find('/'), std::string::npos) << dir;
  const fs::path pictures = fs::path(dir).parent_path();
  EXPECT_TRUE(fs::is_directory(pictures)) << dir;
  const char* profile = std::getenv("USERPROFILE");
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(fs::path(dir).parent_path().parent_path(), fs::path(profile)) << dir;
}
#endif

TEST(Screenshot, SavesNewFilesOnlyAsPalettePictures) {
  const test::TempFolder top("shots");
  const fs::path dir = top.path() / "a" / "b";
  Surface s;
  s.resize(640, 350);
  s.write(3, 2, 14);
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 24;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  t.tm_isdst = -1;
  const std::time_t now = std::mktime(&t);
  EXPECT_EQ(screenshot_name(t, 1), "kalvex_2026-12-24_09-05-07.png");
  EXPECT_EQ(screenshot_name(t, 3), "kalvex_2026-12-24_09-05-07_3.png");

  // The folder is made; a file of the first name that is there already,
  // and then our own first shot, keep what they hold.
  fs::create_directories(dir);
  std::ofstream(dir / "kalvex_2026-12-24_09-05-07.png") << "not ours";
  std::string path1, path2, error;
  ASSERT_TRUE(save_screenshot(s, dir.string(), now, path1, error)) << error;
  ASSERT_TRUE(save_screenshot(s, dir.string(), now, path2, error)) << error;
  EXPECT_EQ(path1, (dir / "kalvex_2026-12-24_09-05-07_2.png").string());
  EXPECT_EQ(path2, (dir / "kalvex_2026-12-24_09-05-07_3.png").string());
  std::ifstream first(dir / "kalvex_2026-12-24_09-05-07.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "not ours");
  Image img;
  ASSERT_TRUE(read_png(path1, img, error)) << error;
  EXPECT_TRUE(img.indexed);
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 350);
  EXPECT_EQ(img.at(3, 2), 14u);
  EXPECT_EQ(img.at(0, 0), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);  // no temporary left

  // A folder that cannot be made: one line, nothing saved.
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(save_screenshot(s, (dir / "file" / "sub").string(), now, path1, error));
  EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
#ifndef _WIN32
  if (::geteuid() != 0) {  // root writes anywhere
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(save_screenshot(s, dir.string(), now, path1, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    fs::permissions(dir, fs::perms::owner_all);
  }
#endif
}

// POSIX only: the copy of a process that fork() makes (a kill at any moment
// of a Windows process is the runner test's AKilledRunLeavesOnlyWholeShots).
#ifndef _WIN32
// A kill at any moment of a screenshot leaves no empty or half picture under
// a screenshot's name: every kalvex_*.png there is a whole PNG.
TEST(Screenshot, AKillNeverLeavesAnEmptyPicture) {
  const test::TempFolder dir("shot-kills");
  Surface s;
  s.resize(640, 480);
  s.write(5, 5, 9);
  std::mt19937 random(7);
  for (int kill = 0; kill < 25; ++kill) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string path, error;
      for (;;) save_screenshot(s, dir.path().string(), 1798000000 + kill, path, error);
    }
    usleep(2000 + random() % 20000);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  std::size_t pictures = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("kalvex_", 0) != 0) continue;
    ++pictures;
    Image img;
    std::string error;
    EXPECT_TRUE(read_png(e.path().string(), img, error)) << name << ": " << error;
  }
  EXPECT_GT(pictures, 25u);
}
#endif

}  // namespace
}  // namespace kalvex::plat
