// Sleeps and timer precision on POSIX systems.
#include <time.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/os/system.h"

namespace kalvex::plat::os {

namespace {

// The timer slack asked of Linux, in nanoseconds: the default of 50
// microseconds would be most of the 100 that a wait may be late.
[[maybe_unused]] constexpr unsigned long kTimerSlackNs = 1000;

}  // namespace

void sleep_until(std::chrono::steady_clock::time_point deadline) {
  const auto since =
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(since / 1000000000);
  ts.tv_nsec = static_cast<long>(since % 1000000000);
  // steady_clock is CLOCK_MONOTONIC.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

long begin_precise_timers() {
#if defined(__linux__)
  const long old = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
  return old;
#else
  return -1;
#endif
}

void end_precise_timers([[maybe_unused]] long saved) {
#if defined(__linux__)
  if (saved > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved), 0, 0, 0);
#endif
}

}  // namespace kalvex::plat::os
