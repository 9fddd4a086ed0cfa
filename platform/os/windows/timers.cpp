// Sleeps and timer precision on Windows.
#include <windows.h>
// after windows.h
#include <timeapi.h>

#include <thread>

#include "platform/os/system.h"

namespace kalvex::plat::os {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A high-resolution waitable timer where the system has them (Windows 10
// 1803 and later), else null.
HANDLE precise_timer() {
  thread_local HANDLE timer =
      CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  return timer;
}

}  // namespace

void sleep_until(std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  const auto left = duration_cast<nanoseconds>(deadline - steady_clock::now()).count();
  if (left <= 0) return;
  if (HANDLE t = precise_timer()) {
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(left / 100);  // relative, in 100 ns
    if (SetWaitableTimer(t, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(t, INFINITE);
      return;
    }
  }
  // The plain sleep wakes up to a timer period late: sleep short of the
  // deadline, then give the processor away until it.
  if (left > 2000000) Sleep(static_cast<DWORD>((left - 1000000) / 1000000));
  while (steady_clock::now() < deadline) std::this_thread::yield();
}

long begin_precise_timers() { return timeBeginPeriod(1) == TIMERR_NOERROR ? 1 : 0; }

void end_precise_timers(long saved) {
  if (saved == 1) timeEndPeriod(1);
}

}  // namespace kalvex::plat::os
