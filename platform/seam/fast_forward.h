// A backend in front of another that runs the game as fast as it goes,
// showing nothing, until the tick reaches a target, and from there passes
// every call on. Going back in time runs the game again up to the moment
// gone back to; going forward in a replay runs it on to there. The display
// stays open while the game runs again: open() after the first only tells
// the screen's size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/seam/backend.h"
#include "platform/seam/ticker.h"

namespace kalvex::plat {

class FastForward : public Backend {
 public:
  explicit FastForward(Backend& inner) : inner_(inner) {}

  // Runs fast until the tick reaches `tick` (0: not at all).
  void run_until(std::uint64_t tick) { until_ = tick; }
  bool fast() const { return ticker().tick() < until_; }
  Backend& inner() { return inner_; }
  // Called at every empty poll of a busy wait (the game's own pause).
  void on_rest(std::function<void()> f) { at_rest_ = std::move(f); }

  bool open(int& width, int& height, std::string& error) override {
    if (!open_ && !inner_.open(width_, height_, error)) return false;
    open_ = true;
    width = width_;
    height = height_;
    return true;
  }
  void close() override {
    open_ = false;
    inner_.close();
  }
  // Running fast, the display's events are still looked at now and then, so
  // that closing the window or a port key is heard.
  void poll() override {
    if (!fast() || ++fast_polls_ % kPollEvery == 0) inner_.poll();
  }
  void polled(bool found, bool idle) override {
    if (fast()) return;
    inner_.polled(found, idle);
    if (idle && at_rest_) at_rest_();
  }
  void wait(unsigned ms) override {
    if (!fast()) inner_.wait(ms);
  }
  void retrace() override {
    if (!fast()) inner_.retrace();
  }
  std::uint32_t seed() override { return inner_.seed(); }
  double now_ms() const override { return inner_.now_ms(); }
  void show_message(std::string_view text) override { inner_.show_message(text); }
  void set_port_controls(PortControls* c) override { inner_.set_port_controls(c); }
  void set_replaying(bool on) override { inner_.set_replaying(on); }
  void set_speed(double f) override { inner_.set_speed(f); }
  void rest(unsigned ms) override { inner_.rest(ms); }

 private:
  static constexpr unsigned kPollEvery = 4096;
  Backend& inner_;
  std::function<void()> at_rest_;
  std::uint64_t until_ = 0;
  unsigned fast_polls_ = 0;
  bool open_ = false;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace kalvex::plat
