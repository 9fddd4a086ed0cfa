/*
 * Checks how key names and modifiers from a browser become the game's keystrokes, and how the key
 * names of the binding table become browser ones. The first two tests feed map_key literal keys
 * and compare the action and, for a stroke, its code and scan. The third checks browser_key alone.
 * The last chains them: each table key goes through browser_key and then map_key and must come
 * back as its row's stroke, and the page's list must match the table.
 */
#include "platform/web/keymap.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/seam/bindings.h"

namespace {

using kalvex::plat::binding_rows;
using kalvex::plat::BindingRow;
using kalvex::plat::Keystroke;
using kalvex::plat::web::browser_key;
using kalvex::plat::web::KeyAction;
using kalvex::plat::web::map_key;
using kalvex::plat::web::Modifiers;
using kalvex::plat::web::page_bindings;

// The fields are set by position, in the order shift, ctrl, alt, meta; reordering them in
// Modifiers would silently change what these constants mean.
constexpr Modifiers kNone{};
constexpr Modifiers kShift{true, false, false, false};
constexpr Modifiers kCtrl{false, true, false, false};
constexpr Modifiers kAlt{false, false, true, false};
constexpr Modifiers kMeta{false, false, false, true};

TEST(WebKeymap, KeysTheGameReads) {
  struct Row {
    std::string_view key;
    Modifiers mods;
    int code, scan;
  };
  // Each row has either a code or a scan, with the other 0. Ctrl with a letter gives its place in
  // the alphabet whatever the case, so "c" is 3 and "Z" is 26. F1 to F10 run from scan 59 to 68.
  // Shift turns Tab from code 9 into scan 15.
  const Row rows[] = {
      {"ArrowLeft", kNone, 0, 75}, {"ArrowRight", kNone, 0, 77}, {"ArrowUp", kNone, 0, 72},
      {"ArrowDown", kNone, 0, 80}, {" ", kNone, 32, 0},          {"Enter", kNone, 13, 0},
      {"Escape", kNone, 27, 0},    {"0", kNone, '0', 0},         {"y", kNone, 'y', 0},
      {"N", kShift, 'N', 0},       {"~", kShift, '~', 0},        {"Backspace", kNone, 8, 0},
      {"Tab", kNone, 9, 0},        {"Tab", kShift, 0, 15},       {"F1", kNone, 0, 59},
      {"F10", kNone, 0, 68},       {"Delete", kNone, 0, 83},     {"c", kCtrl, 3, 0},
      {"Z", kCtrl, 26, 0},
  };
  for (const Row& r : rows) {
    const auto got = map_key(r.key, r.mods);
    ASSERT_EQ(got.action, KeyAction::kStroke) << r.key;
    EXPECT_EQ(got.stroke.code, r.code) << r.key;
    EXPECT_EQ(got.stroke.scan, r.scan) << r.key;
  }
}

TEST(WebKeymap, KeysLeftToTheBrowserOrThePage) {
  // Browser shortcuts, the browser's own function keys, modifiers alone and
  // characters outside ASCII give nothing.
  for (const auto& [key, mods] :
       {std::pair{"r", kMeta}, std::pair{"F4", kAlt}, std::pair{"1", kCtrl}, std::pair{"ArrowLeft", kCtrl},
        std::pair{"F11", kNone}, std::pair{"F12", kNone}, std::pair{"Shift", kShift},
        std::pair{"Dead", kNone}, std::pair{"\xc3\xa9", kNone}, std::pair{"Unidentified", kNone}}) {
    EXPECT_EQ(map_key(key, mods).action, KeyAction::kNone) << key;
  }
  // Alt turns Enter into a page action; without it the same key is the stroke 13 checked above.
  EXPECT_EQ(map_key("Enter", kAlt).action, KeyAction::kToggleFullscreen);
  EXPECT_EQ(map_key("PrintScreen", kNone).action, KeyAction::kScreenshot);
}

TEST(WebKeymap, TableKeyNamesAsTheBrowserReportsThem) {
  // Several names may share one browser key, as "Return" and "Keypad Enter" do. Letters come out
  // in lower case, the value sent without Shift, and an empty result means no key.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Left", "ArrowLeft"},
      {"down", "ArrowDown"},
      {"Space", " "},
      {"Return", "Enter"},
      {"Keypad Enter", "Enter"},
      {"A", "a"},
      {"0", "0"},
      {".", "."},
      {"Escape", "Escape"},
      {"PrintScreen", "PrintScreen"},
      {"F10", "F10"},
      // Left to the browser, or not told apart from other keys by it.
      {"F11", ""},
      {"Keypad 4", ""},
      {"Left Shift", ""},
      {"", ""},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(browser_key(name), key) << name;
}

// The page offers every game key of the binding table, in its order, and
// each key value it sends for one (its default key, also for a key moved
// there) types exactly the row's keystroke.
TEST(WebKeymap, PageBindingsAreTheTablesGameKeys) {
  std::vector<std::string_view> game_rows;
  for (const BindingRow& r : binding_rows()) {
    // A row without a stroke is no game key, so the page must not offer it.
    if (!r.stroke) continue;
    game_rows.push_back(r.name);
    for (std::string_view k : r.keys) {
      const std::string key = browser_key(k);
      if (key.empty()) continue;
      const auto got = map_key(key, kNone);
      EXPECT_EQ(got.action, KeyAction::kStroke) << r.name << ": " << k;
      EXPECT_EQ(got.stroke.code, r.stroke->code) << r.name << ": " << k;
      EXPECT_EQ(got.stroke.scan, r.stroke->scan) << r.name << ": " << k;
    }
  }
  std::vector<std::string_view> offered;
  for (const auto& b : page_bindings()) {
    offered.push_back(b.name);
    const auto got = map_key(b.key, kNone);
    const Keystroke want = *kalvex::plat::game_keystroke(b.action);
    EXPECT_TRUE(got.action == KeyAction::kStroke && got.stroke.code == want.code &&
                got.stroke.scan == want.scan)
        << b.name << ": " << b.key;
  }
  // Compares length, names and order, so a missing, extra or swapped row fails.
  EXPECT_EQ(offered, game_rows);
}

}  // namespace
