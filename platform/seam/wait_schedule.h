// When the waits of a backend on a real clock end. A delay that follows the
// previous wait's deadline closely counts from that deadline, not from its
// call, so that neither a late wake nor a frame's own work carries into the
// next frame; a delay after a longer stretch (a pause, a stall, the window
// being dragged, a hidden tab's slowed timers) counts from its call.
#pragma once

#include <cstdint>
#include <limits>

namespace kalvex::plat {

class WaitSchedule {
 public:
  // How soon after the last deadline a delay must come to count from it.
  static constexpr std::int64_t kOnScheduleUs = 5000;

  // The deadline of a delay of ms milliseconds asked for at now_us.
  std::int64_t delay_deadline(std::int64_t now_us, unsigned ms) const {
    const std::int64_t from = now_us - last_us_ <= kOnScheduleUs ? last_us_ : now_us;
    return from + static_cast<std::int64_t>(ms) * 1000;
  }
  // Told when a wait has reached its deadline.
  void reached(std::int64_t deadline_us) { last_us_ = deadline_us; }
  // Forgets the last deadline (a new clock).
  void reset() { last_us_ = kNever; }

 private:
  // Far enough in the past that any delay counts from its call, and near
  // enough that now - kNever cannot overflow.
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min() / 2;
  std::int64_t last_us_ = kNever;
};

}  // namespace kalvex::plat
