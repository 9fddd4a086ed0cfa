#include "platform/seam/headless_backend.h"

namespace kalvex::plat {

// A 60 Hz display: retrace k begins at k / 60 s and its sync pulse, during
// which the status bit reads set, lasts about two scan lines of 525.
namespace {
constexpr std::int64_t kRetracePulseUs = 64;
std::int64_t retrace_start_us(std::int64_t k) { return k * 1000000 / 60; }
}  // namespace

std::int64_t until_retrace_us(std::int64_t t_us) {
  if (t_us < 0) return 0;
  std::int64_t k = t_us * 60 / 1000000;
  while (retrace_start_us(k + 1) <= t_us) ++k;  // guard the integer rounding
  if (t_us - retrace_start_us(k) < kRetracePulseUs) return 0;
  return retrace_start_us(k + 1) - t_us;
}

bool HeadlessBackend::open(int& width, int& height, std::string&) {
  width = width_;
  height = height_;
  return true;
}

void HeadlessBackend::polled(bool found, bool) {
  if (listener_) listener_->on_polled(found);
}

void HeadlessBackend::wait(unsigned ms) {
  now_us_ += static_cast<std::int64_t>(ms) * 1000;
  if (listener_) listener_->on_wait(ms);
}

void HeadlessBackend::retrace() { now_us_ += until_retrace_us(now_us_); }

}  // namespace kalvex::plat
