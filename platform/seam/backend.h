// The seam between the platform layer and what shows the screen, delivers
// keys and keeps time. The windowed backend runs in a desktop window; the
// headless backend keeps an in-memory screen and a virtual clock for exact,
// fast replays. Nothing here knows about the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/draw/surface.h"
#include "platform/seam/keyboard.h"

namespace kalvex::plat {

// Thrown from inside any wait or poll to end the run at once (the window was
// closed, Ctrl+C, a run's tick limit); the program's entry point catches it
// and ends with `status`.
struct RunEnded {
  int status = 0;
};

enum class Action : std::uint8_t;

// Hears the port's keys that control time (pause, rewind, save states, the
// controls of a replay): the program's time control. Called from a
// backend's event handling, between ticks; it only takes note, and acts at
// the next tick.
class PortControls {
 public:
  virtual ~PortControls() = default;
  // The key of `action` went down (`down`) or up.
  virtual void port_key(Action action, bool down) = 0;
  // The window lost the focus and its settings ask for a pause then: the
  // port's pause, unless it is paused already.
  virtual void pause_for_focus() {}
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Opens the display. Sets the screen size, or returns false with a short
  // message saying why there is no display.
  virtual bool open(int& width, int& height, std::string& error) = 0;
  // Asks for a screen of width x height at the next open(): 640 x 480, or
  // 640 x 350. Returns false for one the backend cannot show.
  virtual bool set_screen_size(int width, int height) { return width == 640 && height == 480; }
  // Leaves graphics: the window goes away.
  virtual void close() = 0;

  // Called by kbhit before it looks at the buffer: hands what the user typed
  // to ticker() (which holds it until the next tick) and keeps the display
  // responsive.
  virtual void poll() = 0;
  // Told after every kbhit: whether it found a key, and whether ticker()
  // judged it an empty poll of a busy wait (the pause) with nothing held.
  // There a backend may give the processor away until an event comes or a
  // moment passes, and shows the screen at most 60 times a second.
  virtual void polled(bool found, bool idle) = 0;

  // Waits ms milliseconds, showing the screen drawn so far.
  virtual void wait(unsigned ms) = 0;
  // Waits for the next retrace of a 60 Hz display, or returns at once while
  // one is in progress; shows the screen drawn so far.
  virtual void retrace() = 0;

  // The seed of randomize().
  virtual std::uint32_t seed() = 0;
  // The backend's clock in milliseconds: real time in a window, virtual time
  // headless. Times the typematic repeats of held keys.
  virtual double now_ms() const = 0;

  // Shows a short message to the player ("Screenshot saved: ...") for about
  // two seconds, over the picture and never in the game's screen: no trace,
  // shot, screenshot or replay sees it. A newer message replaces the one
  // showing. Backends without a display (and a window whose settings turn
  // messages off) show nothing.
  virtual void show_message(std::string_view text) { (void)text; }

  // Where the port keys that control time go (null: nowhere).
  virtual void set_port_controls(PortControls* c) { (void)c; }
  // Whether a recording plays: its controls then take their keys.
  virtual void set_replaying(bool on) { (void)on; }
  // Runs the clock at `f` times real time (0.25 .. 16): waits last 1/f as
  // long in real time, and now_ms() goes f times as fast.
  virtual void set_speed(double f) { (void)f; }
  // Lets about ms milliseconds of real time pass while the game stands
  // still (the port's pause): events are handled, the screen and messages
  // shown. The next wait counts from its call, not from the last deadline.
  virtual void rest(unsigned ms) { (void)ms; }
};

// The backend the platform layer runs on; set once by the program's entry
// point before the game starts.
void set_backend(Backend* b);
Backend& backend();

// A seed for randomize() in place of the backend's (a recording's seed, or
// one given on the command line); none: the backend's own.
void set_fixed_seed(std::optional<std::uint32_t> seed);
// The seed randomize() uses: the fixed one, else backend().seed().
std::uint32_t run_seed();

// The screen every graphics operation draws on.
namespace detail {
extern Surface g_screen;
}
inline Surface& screen() { return detail::g_screen; }

}  // namespace kalvex::plat
