#include "platform/seam/ticker.h"

#include <algorithm>

namespace kalvex::plat {

void Ticker::reset() {
  tick_ = 0;
  frame_ = 0;
  idle_polls_ = 0;
  live_ = true;
  scripted_end_idle_ = false;
  held_.clear();
  repeating_.reset();
  last_t_ms_ = 0;
  script_.clear();
  next_scripted_ = 0;
  listeners_.clear();
}

void Ticker::restart() {
  State fresh;
  set_state(fresh);
  last_t_ms_ = 0;
}

void Ticker::set_state(const State& s) {
  tick_ = s.tick;
  frame_ = s.frame;
  idle_polls_ = s.idle_polls;
  held_ = s.held;
  repeating_.reset();
  next_scripted_ = 0;
  // The keys up to the state's tick have entered; a restart (tick 0) still
  // has the keys of tick 0 to deliver at start().
  while (s.tick > 0 && next_scripted_ < script_.size() && script_[next_scripted_].tick <= s.tick) {
    ++next_scripted_;
  }
}

void Ticker::set_script(std::vector<TimedKey> script) {
  const auto by_tick = [](const TimedKey& a, const TimedKey& b) { return a.tick < b.tick; };
  // A parsed script comes sorted; sorting it again would take a second copy.
  if (!std::is_sorted(script.begin(), script.end(), by_tick))
    std::stable_sort(script.begin(), script.end(), by_tick);
  script_ = std::move(script);
  next_scripted_ = 0;
}

void Ticker::add_listener(TickListener* l) { listeners_.push_back(l); }

void Ticker::remove_listener(TickListener* l) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void Ticker::start() {
  deliver(last_t_ms_);
  notify_tick();
}

void Ticker::hold(Keystroke k) {
  if (held_.size() < kMaxHeld) held_.push_back(k);
}

void Ticker::accrue_repeats(double t_ms) {
  // Event times may come slightly out of order with the poll times; the
  // repeat count only moves forward.
  last_t_ms_ = std::max(last_t_ms_, t_ms);
  const int n = typematic().due(last_t_ms_);
  if (!repeating_ || typematic().held() < 0) return;
  for (int i = 0; i < n; ++i) hold(*repeating_);
}

void Ticker::key_down(int id, std::optional<Keystroke> stroke, double t_ms) {
  if (!live_) return;
  // The key held until now repeats up to this moment; then this one takes
  // the repeat over, as on a PC keyboard.
  accrue_repeats(t_ms);
  typematic().press(id, last_t_ms_);
  repeating_ = stroke;
  if (stroke) hold(*stroke);
}

void Ticker::key_up(int id, double t_ms) {
  if (typematic().held() != id) return;
  accrue_repeats(t_ms);
  typematic().release(id);
  repeating_.reset();
}

void Ticker::release_all(double t_ms) {
  if (typematic().held() < 0) return;
  key_up(typematic().held(), t_ms);
}

void Ticker::deliver(double now_ms) {
  if (live_) accrue_repeats(now_ms);
  KeyBuffer& buffer = keys();
  // The buffer drops what does not fit, as a full keyboard buffer does.
  while (!held_.empty()) {
    const Keystroke k = held_.front();
    held_.pop_front();
    if (buffer.push(k)) {
      for (TickListener* l : listeners_) l->on_key(tick_, k);
    }
  }
  while (next_scripted_ < script_.size() && script_[next_scripted_].tick <= tick_) {
    const Keystroke k = script_[next_scripted_++].key;
    if (buffer.push(k)) {
      for (TickListener* l : listeners_) l->on_key(tick_, k);
    }
  }
}

void Ticker::notify_tick() {
  for (TickListener* l : listeners_) l->on_tick(tick_);
}

void Ticker::waited(unsigned ms, double now_ms) {
  if (ms != kFrameWaitMs) return;
  ++frame_;
  ++tick_;
  idle_polls_ = 0;
  for (TickListener* l : listeners_) l->on_frame_end(frame_, tick_);
  deliver(now_ms);
  notify_tick();
}

bool Ticker::polled(bool found, double now_ms) {
  if (found) {
    idle_polls_ = 0;
    return false;
  }
  ++idle_polls_;
  if (busy() && live_) accrue_repeats(now_ms);  // a repeat that falls due in the pause is a key arriving
  if (idle_polls_ >= kIdlePollsPerTick ||
      (busy() && (!held_.empty() || (scripted_end_idle_ && scripted_key_due_next())))) {
    idle_polls_ = 0;
    ++tick_;
    deliver(now_ms);
    notify_tick();
    return false;
  }
  return busy();
}

Ticker& ticker() {
  static Ticker t;
  return t;
}

}  // namespace kalvex::plat
