// The one binding table: its rows, the keystrokes of the game keys, and the
// checks of a set of bindings.
#include "platform/seam/bindings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kalvex::plat {
namespace {

// Walks the table by position and casts each index back to an Action, so a row out of enum order
// fails here. The same position serves as the index into the keys and buttons lists of a Bindings.
TEST(Bindings, RowsFollowTheActionsAndTheDefaultsPassTheirOwnCheck) {
  const auto rows = binding_rows();
  ASSERT_EQ(rows.size(), kActionCount);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].action, static_cast<Action>(i)) << rows[i].name;
    // insert() gives false in .second when the name is already in the set, so two rows sharing a
    // name fail.
    EXPECT_TRUE(names.insert(rows[i].name).second) << rows[i].name;
    // The lookup returns an optional; an empty one compares unequal to the row's action, so an
    // unfound name fails without being dereferenced.
    EXPECT_EQ(action_named(rows[i].name), rows[i].action);
  }
  std::string error;
  EXPECT_TRUE(check_bindings(Bindings::defaults(), error)) << error;
  // Action names are matched by case: the row is called "fire", so "Fire" finds nothing.
  EXPECT_FALSE(action_named("Fire").has_value());
}

// A keystroke carries either a character code or a scan code, with the other left at 0: the arrows
// have code 0 and a scan code, while fire is ' ' with scan 0.
TEST(Bindings, GameKeysStandForTheGamesKeystrokes) {
  const struct {
    Action a;
    int code, scan;
  } cases[] = {
      {Action::kLeft, 0, kScanLeft}, {Action::kRight, 0, kScanRight}, {Action::kUp, 0, kScanUp},
      {Action::kDown, 0, kScanDown}, {Action::kFire, ' ', 0},         {Action::kPause, 13, 0},
      {Action::kEndGame, '0', 0},    {Action::kYes, 'y', 0},          {Action::kNo, 'n', 0},
      {Action::kAnyKey, 27, 0},
  };
  for (const auto& c : cases) {
    const auto k = game_keystroke(c.a);
    // Must stop the test on failure, since the lines below dereference k.
    ASSERT_TRUE(k.has_value()) << binding_row(c.a).name;
    EXPECT_EQ(k->code, c.code);
    EXPECT_EQ(k->scan, c.scan);
  }
  // Actions handled outside the game have no keystroke to give it, so the result is empty.
  EXPECT_FALSE(game_keystroke(Action::kFullscreen).has_value());
  EXPECT_FALSE(game_keystroke(Action::kScreenshot).has_value());
}

TEST(Bindings, ChecksNameTheButtonOrKeyAndBothUses) {
  const auto at = [](Action a) { return static_cast<std::size_t>(a); };
  const struct {
    const char* what;
    bool keys;
    Action action;
    std::vector<std::string> names;
    std::string error;
  } cases[] = {
      {"a button of another game key",
       false,
       Action::kFire,
       {"b"},
       "controller button 'b' is given to both fire and no"},
      {"a button in two spellings",
       false,
       Action::kFire,
       {"A", "a"},
       "controller button 'A' for fire and controller button 'a' for fire are the same controller button"},
      {"an unknown button",
       false,
       Action::kPause,
       {"select"},
       "unknown controller button 'select' for pause"},
      {"a key of a port key",
       true,
       Action::kPause,
       {"PrintScreen"},
       "key 'PrintScreen' is given to both pause and screenshot"},
      {"a modifier alone", true, Action::kFire, {"Alt+"}, "fire: expected a key name, got 'Alt+'"},
      {"modifiers in either order",
       true,
       Action::kScreenshot,
       {"Alt+Ctrl+P", "Ctrl+Alt+p"},
       "key 'Alt+Ctrl+P' for screenshot and key 'Ctrl+Alt+p' for screenshot are the same key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the defaults each round, so the one replaced list is the only possible cause of
    // the error and no earlier case leaks in.
    Bindings b = Bindings::defaults();
    (c.keys ? b.keys : b.buttons)[at(c.action)] = c.names;
    std::string error;
    EXPECT_FALSE(check_bindings(b, error));
    EXPECT_EQ(error, c.error);
  }
  // Different modifiers make different keys.
  Bindings b = Bindings::defaults();
  // Both chords end in Return and differ only in Alt, so one action may hold the two without a
  // duplicate error.
  b.keys[at(Action::kScreenshot)] = {"Ctrl+Return", "Ctrl+Alt+Return"};
  std::string error;
  EXPECT_TRUE(check_bindings(b, error)) << error;
}

TEST(Bindings, ChordsReadAndWriteTheirModifiers) {
  Chord c;
  std::string why;
  // Modifiers are read in either case and order, and the space stays part of the key name. Writing
  // the chord back gives the fixed form, Ctrl before Alt.
  ASSERT_TRUE(parse_chord("alt+ctrl+Keypad 4", c, why)) << why;
  EXPECT_TRUE(c.ctrl);
  EXPECT_TRUE(c.alt);
  EXPECT_EQ(c.key, "Keypad 4");
  EXPECT_EQ(chord_text(c), "Ctrl+Alt+Keypad 4");
  // Here '+' is not taken as a separator with nothing after it, unlike the "Alt+" refused in the
  // test above.
  ASSERT_TRUE(parse_chord("+", c, why));  // the plus key itself
  EXPECT_EQ(c.key, "+");
  EXPECT_FALSE(parse_chord("", c, why));
  EXPECT_EQ(why, "expected a key name, got ''");
}

}  // namespace
}  // namespace kalvex::plat
