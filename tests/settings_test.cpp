// The settings file: files and the settings they give or the one line they
// are refused with, the file --write-config writes read back, and the
// window's remembered place. Built with the windowed backend, whose key names
// the bindings are checked against.
#if __has_include(<SDL.h>)
#include "tools/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace kalvex::window {
namespace {

using plat::Action;
using plat::Scaling;
using runner::ScreenMode;

// The binding arrays hold one entry per action, indexed by the action's numeric value, so tests
// reach an entry by name and stay right if the enumerators are reordered.
std::size_t at(Action a) { return static_cast<std::size_t>(a); }

// Compares field by field, so a setting added to Settings has to be added here as well; otherwise
// the tests below would pass even when its value is lost or misread.
bool same(const Settings& a, const Settings& b) {
  return a.scale == b.scale && a.fullscreen == b.fullscreen && a.scaling == b.scaling &&
         a.screenshot_dir == b.screenshot_dir && a.mode == b.mode && a.messages == b.messages &&
         a.pause_on_focus_loss == b.pause_on_focus_loss && a.bindings.keys == b.bindings.keys &&
         a.bindings.buttons == b.bindings.buttons;
}

TEST(Settings, FilesGiveTheirSettingsOverTheDefaults) {
  // Builds an expected result by changing a default Settings, so each case lists only what its
  // file sets and the comparison also proves that every other compared field kept its default.
  const auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  const struct {
    const char* what;
    const char* text;
    Settings want;
  } cases[] = {
      {"empty", "", Settings{}},
      {"comments only", "# nothing here\n\n", Settings{}},
      {"the window", "scale = 3\nfullscreen = true\nscaling = \"nearest\"\nscreenshot_dir = \"/tmp/shots\"\n",
       with([](Settings& s) {
         s.scale = 3;
         s.fullscreen = true;
         s.scaling = Scaling::kNearest;
         s.screenshot_dir = "/tmp/shots";
       })},
      {"mode and messages", "mode = \"ega\"\nmessages = false\n", with([](Settings& s) {
         s.mode = ScreenMode::kEga;
         s.messages = false;
       })},
      {"keys moved off the arrows, one as a single name",
       "[keys]\nleft = [\"A\", \"Keypad 4\"]\nright = \"D\"\nfire = []\n", with([](Settings& s) {
         s.bindings.keys[at(Action::kLeft)] = {"A", "Keypad 4"};
         // A bare string in the file has to give the same one-name list that a bracketed list of
         // one would.
         s.bindings.keys[at(Action::kRight)] = {"D"};
         // An empty list is a setting in its own right: it leaves the action with no key instead
         // of falling back to the default ones.
         s.bindings.keys[at(Action::kFire)] = {};
       })},
      {"a button swapped with another, port keys on buttons",
       "[buttons]\nfire = [\"b\"]\nno = [\"a\"]\nscreenshot = [\"guide\"]\nany_key = [\"x\"]\n",
       with([](Settings& s) {
         // For the swap to be accepted, clashes must be judged with both lines taken together;
         // checked against the default buttons as soon as fire is read, b would still belong to
         // no.
         s.bindings.buttons[at(Action::kFire)] = {"b"};
         s.bindings.buttons[at(Action::kNo)] = {"a"};
         s.bindings.buttons[at(Action::kScreenshot)] = {"guide"};
         s.bindings.buttons[at(Action::kAnyKey)] = {"x"};
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each case, so nothing set by an earlier file can make a later one match.
    Settings s;
    std::string error;
    ASSERT_TRUE(read_settings(c.text, "k.toml", s, error, plat::window_key_canon)) << error;
    EXPECT_TRUE(same(s, c.want));
  }
}

TEST(Settings, ABadFileIsOneLineNamingTheLineAndKeyAndNothingOfItIsApplied) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"scale = 2\nscale = 3\n", "settings 'k.toml' line 2: not TOML: "},
      {"scale = \n", "settings 'k.toml' line 1: not TOML: "},
      {"scale = 17\n", "settings 'k.toml' line 1: scale: expected a whole number 0..16, got 17"},
      {"\nscale = \"2\"\n", "settings 'k.toml' line 2: scale: expected a whole number 0..16, got '2'"},
      {"scale = 2.5\n",
       "settings 'k.toml' line 1: scale: expected a whole number 0..16, got a number with a fraction"},
      {"fullscreen = 1\n", "settings 'k.toml' line 1: fullscreen: expected true or false, got 1"},
      {"scaling = \"smooth\"\n",
       "settings 'k.toml' line 1: scaling: expected \"sharp\", \"nearest\" or \"integer\", got 'smooth'"},
      {"mode = \"cga\"\n", "settings 'k.toml' line 1: mode: expected \"vga\" or \"ega\", got 'cga'"},
      {"screenshot_dir = false\n",
       "settings 'k.toml' line 1: screenshot_dir: expected a folder name, got false"},
      {"scale = 2\nscael = 3\n", "settings 'k.toml' line 2: unknown key 'scael'"},
      {"[window]\nscale = 2\n", "settings 'k.toml' line 1: unknown key 'window'"},
      {"keys = 3\n", "settings 'k.toml' line 1: keys: expected a table ([keys]), got 3"},
      {"[keys]\nfier = [\"F\"]\n", "settings 'k.toml' line 2: unknown key 'keys.fier'"},
      {"[keys]\nfire = [\"F\", 3]\n",
       "settings 'k.toml' line 2: keys.fire: expected names in double quotes, got 3"},
      {"[keys]\nfire = [\"Spacebar\"]\n",
       "settings 'k.toml' line 2: keys.fire: unknown key 'Spacebar' for fire"},
      {"[keys]\n\nfire = [\"Left\"]\n",
       "settings 'k.toml' line 3: keys.fire: key 'Left' is given to both left and fire"},
      {"[keys]\nscreenshot = [\"Y\"]\nyes = [\"Y\"]\n",
       "settings 'k.toml' line 3: keys.yes: key 'Y' is given to both yes and screenshot"},
      {"[keys]\nfullscreen = [\"Alt+Return\", \"alt+return\"]\n",
       "settings 'k.toml' line 2: keys.fullscreen: key 'Alt+Return' for fullscreen and key 'alt+return' for "
       "fullscreen are the same key"},
      {"[buttons]\nfire = [\"start\"]\n",
       "settings 'k.toml' line 2: buttons.fire: controller button 'start' is given to both fire and pause"},
      {"[buttons]\npause = [\"select\"]\n",
       "settings 'k.toml' line 2: buttons.pause: unknown controller button 'select' for pause"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Settings s;
    // No file in the table sets 5, so a partial read would show. In the row with scale = 2
    // followed by the misspelt scael, applying lines as they are read would leave 2 here.
    s.scale = 5;
    std::string error;
    EXPECT_FALSE(read_settings(c.text, "k.toml", s, error, plat::window_key_canon));
    if (std::string_view(c.error).ends_with("not TOML: ")) {
      // Searching backwards from position 0 can match only at the very start, so a result of 0
      // means the message begins with the expected text. The detail after it is left unchecked.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
    // This matters most for the rows matched by prefix, where a line break in the unchecked detail
    // would otherwise go unnoticed.
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(s.scale, 5);  // nothing applied
  }
}

TEST(Settings, TheWrittenFileReadsBackAsTheSettingsItWasWrittenFrom) {
  Settings s;
  s.scale = 2;
  s.fullscreen = true;
  s.scaling = Scaling::kInteger;
  // The value holds double quotes and a single backslash, both of which must be escaped in the
  // written string; left bare, the first inner quote would end it early.
  s.screenshot_dir = "/tmp/a \"quoted\" \\ folder";
  s.mode = ScreenMode::kEga;
  s.messages = false;
  s.pause_on_focus_loss = true;
  s.bindings.keys[at(Action::kLeft)] = {"A"};
  // The empty list must be written out too. If the writer skipped it, reading back would give fire
  // its default keys and the comparison would fail.
  s.bindings.keys[at(Action::kFire)] = {};
  s.bindings.buttons[at(Action::kScreenshot)] = {"guide"};
  s.bindings.buttons[at(Action::kAnyKey)] = {"x"};
  const std::string text = settings_text(s);
  Settings back;
  std::string error;
  ASSERT_TRUE(read_settings(text, "written", back, error, plat::window_key_canon)) << error << "\n" << text;
  EXPECT_TRUE(same(back, s)) << text;
  // Every key has its comment line above it.
  std::size_t keys = 0;
  std::string prev;
  std::istringstream lines(text);
  // The copy to prev sits in the loop's step, which also runs after continue, so prev is always
  // the line directly above, including the comments and headers that are skipped.
  for (std::string line; std::getline(lines, line); prev = line) {
    if (line.empty() || line[0] == '#' || line[0] == '[') continue;
    ++keys;
    EXPECT_EQ(prev.rfind("# ", 0), 0u) << line;
  }
  // Seven settings stand outside the tables, from scale to pause_on_focus_loss, and [keys] and
  // [buttons] each have one line per action, even for an action with no names. A new top-level
  // setting raises the 7.
  EXPECT_EQ(keys, 7 + 2 * plat::kActionCount);
  // The defaults' file gives the defaults.
  Settings defaults;
  ASSERT_TRUE(read_settings(settings_text(Settings{}), "written", defaults, error, plat::window_key_canon));
  EXPECT_TRUE(same(defaults, Settings{}));
}

// The second argument says whether a missing file counts as an error: the same absent path
// succeeds with false and fails with true.
TEST(Settings, AMissingFileIsNoErrorUnlessNamed) {
  test::TempFolder dir("settings");
  const std::string missing = dir / "none.toml";
  Settings s;
  std::string error;
  EXPECT_TRUE(load_settings(missing, false, s, error, plat::window_key_canon));
  EXPECT_FALSE(load_settings(missing, true, s, error, plat::window_key_canon));
  EXPECT_EQ(error, "settings: cannot read '" + missing + "': No such file or directory");
  const std::string file = dir / "k.toml";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before load_settings opens it.
  std::ofstream(file) << "scale = 4\n";
  EXPECT_TRUE(load_settings(file, true, s, error, plat::window_key_canon)) << error;
  EXPECT_EQ(s.scale, 4);
}

TEST(Settings, TheWindowsPlaceReadsBackAndADamagedFileIsIgnored) {
  // The negative x is a valid place, as on a monitor to the left of the main one, so the sign has
  // to survive the round trip.
  const plat::WindowPlace p{-20, 40, 1280, 960, true};
  const auto back = read_window_state(window_state_text(p));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->x, -20);
  EXPECT_EQ(back->y, 40);
  EXPECT_EQ(back->w, 1280);
  EXPECT_EQ(back->h, 960);
  EXPECT_TRUE(back->fullscreen);
  // In order: an empty text, missing keys, a zero width with everything else valid, a number where
  // fullscreen needs true or false, and text that is not TOML. Each must give no place at all, not
  // a partly filled one.
  for (const char* bad : {"", "x = 1\n", "x = 1\ny = 2\nwidth = 0\nheight = 5\nfullscreen = false\n",
                          "x = 1\ny = 2\nwidth = 3\nheight = 4\nfullscreen = 1\n", "x = [\n"}) {
    EXPECT_FALSE(read_window_state(bad).has_value()) << bad;
  }
}

// The settings and the window's place live in the user's folders for them,
// named as the system names paths: on Windows the roaming and the local
// application data (which APPDATA and LOCALAPPDATA name), on POSIX systems
// the XDG configuration and state folders.
TEST(Settings, TheFilesAreInTheUsersFoldersForThem) {
#ifdef _WIN32
  const char* roaming = std::getenv("APPDATA");
  const char* local = std::getenv("LOCALAPPDATA");
  // Has to stop the test when either is null, because building a std::string from a null pointer
  // below is undefined.
  ASSERT_TRUE(roaming != nullptr && local != nullptr);
  EXPECT_EQ(default_settings_path(), std::string(roaming) + "\\KALVEX\\kalvex.toml");
  EXPECT_EQ(default_state_path(), std::string(local) + "\\KALVEX\\window.toml");
#else
  const char* const names[] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = std::getenv(names[i]);
    // Kept apart from the saved text because a variable set to an empty string is not the same as
    // an unset one, and the restore must tell them apart.
    had[i] = v != nullptr;
    // Copies the text, since the pointer from getenv may no longer be valid once setenv changes
    // the variable.
    if (had[i]) saved[i] = v;
  }
  setenv("XDG_CONFIG_HOME", "/c/config", 1);
  setenv("XDG_STATE_HOME", "/c/state", 1);
  // These checks must not end the test on failure: returning here would skip the restore below and
  // leave the made-up folders in the environment for later tests in the same process.
  EXPECT_EQ(default_settings_path(), "/c/config/kalvex/kalvex.toml");
  EXPECT_EQ(default_state_path(), "/c/state/kalvex/window.toml");
  for (int i = 0; i < 2; ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
#endif
}

}  // namespace
}  // namespace kalvex::window
#endif
