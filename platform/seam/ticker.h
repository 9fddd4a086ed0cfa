// The game's tick and the delivery of keys into the keyboard buffer: one set
// of rules that every backend shares, so that a game typed in a window and the
// same keys replayed headless give the same frames.
//
// The tick
//   starts at 0 and goes up by 1
//   - at every frame end: a wait of kFrameWaitMs (the game's delay(40)); the
//     frame count goes up with it. Other waits are not frame ends.
//   - after kIdlePollsPerTick kbhit() calls in a row that found no key (an
//     idle tick). A frame end, and a kbhit() that finds a key, start that
//     count again, so only a loop that polls without waiting (the pause) gets
//     there.
//
// Keys enter the 15-keystroke buffer only at a tick, never in the middle of a
// frame:
//   - scripted keys (a key script, a replay) enter when the tick reaches
//     theirs, in script order;
//   - keys the user types, and the typematic repeats of a held key, are held
//     here as they arrive and enter at the next tick. In a busy poll (at least
//     kBusyPolls empty polls in a row) a held key ends the idle tick at once:
//     the tick goes up by 1 there and the key enters, so a key pressed in the
//     pause is seen within a poll.
// At a tick the order is: listeners hear on_frame_end (frame ends only), the
// held keys enter, then the scripted keys, each one told by on_key, then
// on_tick. A keystroke that finds the buffer full is dropped and not told.
//
// Who calls what:
//   - console (kbhit, delay) calls polled() and waited() with the backend's
//     clock, so every backend gets the same counting for free;
//   - a backend with a real keyboard calls key_down(), key_up() and
//     release_all() from its event handling (between ticks, any time);
//   - a program sets it up before the game starts: reset(), set_script(),
//     set_live_keys(), add_listener(), then start().
// Nothing here sleeps or knows what shows the screen; a backend asks busy()
// (or the result of polled()) to decide whether to give the processor away.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/seam/keyboard.h"

namespace kalvex::plat {

// A keystroke that enters the buffer when the tick reaches `tick`.
struct TimedKey {
  std::uint64_t tick = 0;
  Keystroke key;
};

// Hears the ticks and the keystrokes that enter the buffer (a trace writer, a
// recorder, a run's driver). Each call may throw RunEnded to end the run.
class TickListener {
 public:
  virtual ~TickListener() = default;
  // Frame `frame` ended with tick `tick`, before that tick's keys enter.
  virtual void on_frame_end(std::uint64_t frame, std::uint64_t tick) {
    (void)frame;
    (void)tick;
  }
  // `key` entered the buffer at `tick`.
  virtual void on_key(std::uint64_t tick, Keystroke key) {
    (void)tick;
    (void)key;
  }
  // Tick `tick` is complete: its keys have entered. Also called for tick 0
  // by start().
  virtual void on_tick(std::uint64_t tick) { (void)tick; }
  // The game went back in time to the end of tick `tick`: what was heard
  // after it is undone, and the ticks after it are heard again as the game
  // runs on (the window's rewind, quick load and seeks).
  virtual void on_back_to(std::uint64_t tick) { (void)tick; }
};

class Ticker {
 public:
  // The wait that ends a frame.
  static constexpr unsigned kFrameWaitMs = 40;
  // Empty polls in a row that make an idle tick.
  static constexpr int kIdlePollsPerTick = 1000;
  // Empty polls in a row after which the caller is taken to be busy-waiting
  // for a key: a frame's own polls never come near it.
  static constexpr int kBusyPolls = 200;
  // Keystrokes held between two ticks at most; the buffer takes 15 a tick,
  // so more can only be dropped.
  static constexpr std::size_t kMaxHeld = 64;

  // Tick 0, frame 0, nothing held, no script, live keys on, no listeners.
  void reset();
  // The scripted keys, in any order: they enter at their tick, keys of one
  // tick in the order given.
  void set_script(std::vector<TimedKey> script);
  // Whether keys from key_down() are used (off while a recording plays: the
  // player's keys must not mix into it).
  void set_live_keys(bool on) { live_ = on; }
  // Whether a scripted key due at the next tick ends a busy wait's idle tick
  // at once, as a typed key does. A recording played back in real time then
  // leaves the pause about as soon as the player did, instead of after a
  // whole idle tick of sleeping polls; the ticks, and so every frame, are
  // the same either way. Off by default: the headless runner counts every
  // idle tick in full.
  void set_scripted_keys_end_idle_ticks(bool on) { scripted_end_idle_ = on; }
  // Listeners are told in the order added; they must outlive their place here.
  void add_listener(TickListener* l);
  void remove_listener(TickListener* l);

  // Tick 0: the scripted keys of tick 0 enter (before the game runs), then
  // on_tick(0).
  void start();

  // After a wait of `ms` milliseconds that ended at `now_ms` (the backend's
  // clock): a frame end when ms is kFrameWaitMs.
  void waited(unsigned ms, double now_ms);
  // After a kbhit() that found a key or not, at `now_ms`. Returns true when
  // it was an empty poll of a busy wait with nothing held: the backend may
  // give the processor away before the next poll.
  bool polled(bool found, double now_ms);

  // A key went down at `t_ms`; `stroke` is what it types (none for a key
  // that types nothing, which still takes over the repeat). `id` names the
  // key for its release.
  void key_down(int id, std::optional<Keystroke> stroke, double t_ms);
  // The key went up at `t_ms`: its repeats stop.
  void key_up(int id, double t_ms);
  // Every key counts as released (the window lost the focus and the key-up
  // may never come).
  void release_all(double t_ms);

  // What decides the ticks and keys to come, for the port's snapshots:
  // the counts and the keys held for the next tick. The script, the
  // listeners and the live setting are the program's and stay as they are.
  struct State {
    std::uint64_t tick = 0;
    std::uint64_t frame = 0;
    int idle_polls = 0;
    std::deque<Keystroke> held;
  };
  State state() const { return {tick_, frame_, idle_polls_, held_}; }
  // Puts the counts back; the script goes on with its first key after the
  // state's tick (the keys up to it have entered), and no key repeats.
  void set_state(const State& s);
  // Drops the scripted keys that have not entered yet (a replay that the
  // player takes over).
  void end_script() { script_.resize(next_scripted_); }
  // Tick 0, frame 0, nothing held, the script from its start; the listeners,
  // the script and the live setting stay.
  void restart();

  std::uint64_t tick() const { return tick_; }
  std::uint64_t frame() const { return frame_; }
  // At least kBusyPolls empty polls in a row.
  bool busy() const { return idle_polls_ >= kBusyPolls; }
  // Keystrokes waiting for the next tick.
  std::size_t held() const { return held_.size(); }

 private:
  void hold(Keystroke k);
  void accrue_repeats(double t_ms);
  // The keys of the tick that was just counted enter; listeners are told.
  void deliver(double now_ms);
  void notify_tick();
  bool scripted_key_due_next() const {
    return next_scripted_ < script_.size() && script_[next_scripted_].tick <= tick_ + 1;
  }

  std::uint64_t tick_ = 0;
  std::uint64_t frame_ = 0;
  int idle_polls_ = 0;
  bool live_ = true;
  bool scripted_end_idle_ = false;
  std::deque<Keystroke> held_;
  std::optional<Keystroke> repeating_;  // what the key that repeats types
  double last_t_ms_ = 0;                // the latest time repeats were counted to
  std::vector<TimedKey> script_;
  std::size_t next_scripted_ = 0;
  std::vector<TickListener*> listeners_;
};

// The program's one ticker.
Ticker& ticker();

}  // namespace kalvex::plat
