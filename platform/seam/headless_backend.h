// The headless backend: an in-memory screen, a keyboard that only the run's
// driver fills, and a virtual clock that advances on every wait and never
// sleeps, so a run is exact and fast.
#pragma once

#include <cstdint>

#include "platform/seam/backend.h"

namespace kalvex::plat {

class HeadlessBackend : public Backend {
 public:
  // Told of every wait (before ticker() counts it) and every kbhit (after):
  // tests and benchmarks type keys or look at the screen from here, and may
  // end the run by throwing RunEnded.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void on_wait(unsigned ms) = 0;
    virtual void on_polled(bool found) = 0;
  };

  HeadlessBackend(int width, int height, std::uint32_t seed, Listener* listener)
      : width_(width), height_(height), seed_(seed), listener_(listener) {}

  bool open(int& width, int& height, std::string& error) override;
  bool set_screen_size(int width, int height) override {
    width_ = width;
    height_ = height;
    return true;
  }
  void close() override {}
  void poll() override {}
  void polled(bool found, bool idle) override;
  void wait(unsigned ms) override;
  void retrace() override;
  std::uint32_t seed() override { return seed_; }
  double now_ms() const override { return static_cast<double>(now_us_) / 1000.0; }

  // The virtual clock, in microseconds since the run began.
  std::int64_t now_us() const { return now_us_; }

 private:
  int width_;
  int height_;
  std::uint32_t seed_;
  Listener* listener_;
  std::int64_t now_us_ = 0;
};

// Microseconds from t until the next vertical retrace of a 60 Hz display
// begins, or 0 while one is in progress at t.
std::int64_t until_retrace_us(std::int64_t t_us);

}  // namespace kalvex::plat
