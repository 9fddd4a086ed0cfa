// Game controllers as keys, driven through SDL's virtual joysticks: the
// codes that reach the keyboard buffer, hot-plug, and unplugging while a
// direction is held. Built only with the windowed backend.
#if __has_include(<SDL.h>)
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/gamepad.h"
#include "platform/seam/keyboard.h"
#include "platform/seam/ticker.h"

namespace kalvex::plat::sdl {
namespace {

TEST(SdlGamepad, StickDirectionHasADeadZoneAndTheLargerAxisWins) {
  const struct {
    int x, y;
    Direction want;
  } cases[] = {
      {0, 0, Direction::kNone},
      {kStickDeadZone - 1, -(kStickDeadZone - 1), Direction::kNone},
      {kStickDeadZone, 0, Direction::kRight},
      {-32768, 0, Direction::kLeft},
      {0, -32768, Direction::kUp},
      {0, 32767, Direction::kDown},
      {-20000, 19999, Direction::kLeft},
      {-19999, 20000, Direction::kDown},
      {20000, -20000, Direction::kRight},  // a tie goes to the horizontal
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stick_direction(c.x, c.y), c.want) << c.x << "," << c.y;
  }
}

class SdlGamepadTest : public testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The virtual controllers alone: none of the system's drivers, whose
    // devices (and their threads, on Windows) have nothing to do here.
    for (const char* hint : {SDL_HINT_JOYSTICK_HIDAPI, SDL_HINT_JOYSTICK_RAWINPUT, SDL_HINT_XINPUT_ENABLED}) {
      SDL_SetHint(hint, "0");
    }
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // The repeat timings below are those of the keyboard as the program
    // starts (no rate set by a game yet).
    typematic() = Typematic{};
    keys().clear();
    ticker().reset();
    ticker().start();
  }
  void TearDown() override {
    pads_.close_all(t_);
    for (SDL_Joystick* j : sticks_) SDL_JoystickClose(j);
    SDL_Quit();
    typematic().release(typematic().held());
    keys().clear();
    ticker().reset();
  }

  // Plugs in a virtual controller with every standard button and axis.
  SDL_Joystick* plug() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    const int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    sticks_.push_back(j);
    pump();
    return j;
  }
  void unplug(SDL_Joystick* j) {
    const int index = device_index(j);
    std::erase(sticks_, j);
    SDL_JoystickClose(j);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    pump();
  }
  static int device_index(SDL_Joystick* j) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(j)) return i;
    }
    return -1;
  }
  // Hands every waiting event to the controllers, at the current time.
  void pump() {
    SDL_Event ev;
    SDL_PumpEvents();
    while (SDL_PollEvent(&ev) != 0) pads_.handle(ev, t_);
  }
  void button(SDL_Joystick* j, SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(j, b, down ? 1 : 0);
    pump();
  }
  void stick(SDL_Joystick* j, int x, int y) {
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x));
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(y));
    pump();
  }
  // Time passes to `ms`, where a frame ends: the codes that entered the buffer.
  std::vector<int> frame_end_at(double ms) {
    t_ = ms;
    ticker().waited(Ticker::kFrameWaitMs, t_);
    std::vector<int> out;
    while (keys().waiting()) out.push_back(keys().take());
    return out;
  }

  Gamepads pads_;
  std::vector<SDL_Joystick*> sticks_;
  double t_ = 0;
};

using Codes = std::vector<int>;

TEST_F(SdlGamepadTest, ButtonsTypeTheirKeysAndAnyOtherButtonTypesEsc) {
  SDL_Joystick* j = plug();
  ASSERT_EQ(pads_.open_count(), 1u);
  const struct {
    SDL_GameControllerButton b;
    int code;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, ' '},           {SDL_CONTROLLER_BUTTON_START, 13},
      {SDL_CONTROLLER_BUTTON_BACK, '0'},        {SDL_CONTROLLER_BUTTON_Y, 'y'},
      {SDL_CONTROLLER_BUTTON_B, 'n'},           {SDL_CONTROLLER_BUTTON_X, 27},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 27}, {SDL_CONTROLLER_BUTTON_LEFTSTICK, 27},
  };
  double ms = 0;
  for (const auto& c : cases) {
    button(j, c.b, true);
    button(j, c.b, false);
    EXPECT_EQ(frame_end_at(ms += 40), Codes{c.code}) << c.b;
  }
}

TEST_F(SdlGamepadTest, DirectionsAreArrowsThatRepeatWhileHeld) {
  SDL_Joystick* j = plug();
  button(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(frame_end_at(40), (Codes{0, kScanLeft}));
  EXPECT_EQ(frame_end_at(400), Codes{});  // before the typematic delay
  const Codes repeats = frame_end_at(1000);
  EXPECT_GE(repeats.size(), 6u);
  for (int c : repeats) EXPECT_TRUE(c == 0 || c == kScanLeft);
  // A D-pad button pressed later wins; on its release the first one is a
  // new keystroke again.
  button(j, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  EXPECT_EQ(frame_end_at(1040), (Codes{0, kScanUp}));
  button(j, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  EXPECT_EQ(frame_end_at(1080), (Codes{0, kScanLeft}));
  button(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  frame_end_at(1120);
  EXPECT_EQ(frame_end_at(3000), Codes{});  // released: no repeats

  // The stick: nothing inside the dead zone, a new keystroke only when the
  // winning axis changes the direction.
  stick(j, kStickDeadZone / 2, 0);
  EXPECT_EQ(frame_end_at(3040), Codes{});
  stick(j, 20000, 4000);
  EXPECT_EQ(frame_end_at(3080), (Codes{0, kScanRight}));
  stick(j, 25000, 10000);  // further, same direction
  EXPECT_EQ(frame_end_at(3120), Codes{});
  stick(j, 10000, 25000);
  EXPECT_EQ(frame_end_at(3160), (Codes{0, kScanDown}));
  // The D-pad wins over the stick while held.
  button(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  EXPECT_EQ(frame_end_at(3200), (Codes{0, kScanRight}));
  button(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  EXPECT_EQ(frame_end_at(3240), (Codes{0, kScanDown}));
  stick(j, 0, 0);
  frame_end_at(3280);
  EXPECT_EQ(frame_end_at(5000), Codes{});
}

TEST_F(SdlGamepadTest, UnpluggingWhileHeldReleasesAndPluggingAgainWorks) {
  SDL_Joystick* j = plug();
  stick(j, -30000, 0);
  EXPECT_EQ(frame_end_at(40), (Codes{0, kScanLeft}));
  unplug(j);
  EXPECT_EQ(pads_.open_count(), 0u);
  frame_end_at(80);
  EXPECT_EQ(frame_end_at(3000), Codes{});  // no key stays pressed
  EXPECT_LT(typematic().held(), 0);

  SDL_Joystick* again = plug();
  ASSERT_EQ(pads_.open_count(), 1u);
  button(again, SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(frame_end_at(3040), Codes{' '});
  // Two controllers at once: each is heard, and losing one does not release
  // the other's key.
  SDL_Joystick* second = plug();
  ASSERT_EQ(pads_.open_count(), 2u);
  button(second, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  EXPECT_EQ(frame_end_at(3080), (Codes{0, kScanDown}));
  unplug(again);
  EXPECT_GE(frame_end_at(4000).size(), 2u);  // the second one's key repeats on
  // The window losing the focus releases what a controller holds.
  pads_.release_all(t_);
  frame_end_at(4040);
  EXPECT_EQ(frame_end_at(6000), Codes{});
}

// Buttons given to other things by the settings: a button given to an arrow
// steers as the D-pad does, a D-pad button given to a game key types it, one
// given to a port key does its action and types nothing, and one given to
// nothing types nothing.
TEST_F(SdlGamepadTest, RemappedButtonsTypeTheirGameKeysOrDoThePortsAction) {
  Bindings b = Bindings::defaults();
  const auto at = [](Action a) { return static_cast<std::size_t>(a); };
  b.buttons[at(Action::kLeft)] = {"a"};
  b.buttons[at(Action::kFire)] = {"dpleft", "rightshoulder"};
  b.buttons[at(Action::kAnyKey)] = {"leftshoulder"};
  b.buttons[at(Action::kScreenshot)] = {"x"};
  std::string error;
  ASSERT_TRUE(check_bindings(b, error)) << error;
  pads_.set_bindings(b);
  std::vector<Action> actions;
  pads_.on_port_action([&](Action a) { actions.push_back(a); });
  SDL_Joystick* j = plug();
  button(j, SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(frame_end_at(40), (Codes{0, kScanLeft}));
  button(j, SDL_CONTROLLER_BUTTON_DPAD_UP, true);  // the D-pad's up still steers, and wins
  EXPECT_EQ(frame_end_at(80), (Codes{0, kScanUp}));
  button(j, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  EXPECT_EQ(frame_end_at(120), (Codes{0, kScanLeft}));
  button(j, SDL_CONTROLLER_BUTTON_A, false);
  const struct {
    SDL_GameControllerButton b;
    Codes codes;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {' '}},   {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {' '}},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {27}}, {SDL_CONTROLLER_BUTTON_X, {}},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, {}},
  };
  double ms = 1000;
  for (const auto& c : cases) {
    button(j, c.b, true);
    button(j, c.b, false);
    EXPECT_EQ(frame_end_at(ms += 40), c.codes) << c.b;
  }
  EXPECT_EQ(actions, std::vector<Action>{Action::kScreenshot});
}

}  // namespace
}  // namespace kalvex::plat::sdl
#endif
