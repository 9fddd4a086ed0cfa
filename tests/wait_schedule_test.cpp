#include "platform/seam/wait_schedule.h"

#include <gtest/gtest.h>

namespace {

using kalvex::plat::WaitSchedule;

// A delay counts from the last deadline when it comes at most 5 ms after it,
// from its own call otherwise, and from its call on a fresh clock.
TEST(WaitSchedule, DelaysCountFromACloseDeadline) {
  WaitSchedule s;
  EXPECT_EQ(s.delay_deadline(0, 40), 40000);
  EXPECT_EQ(s.delay_deadline(123456, 40), 163456);

  s.reached(50000);
  const struct {
    std::int64_t now_us;
    std::int64_t deadline_us;
  } cases[] = {
      {50000, 90000},  // at the deadline
      {50100, 90000},  // woken late or after the frame's work
      {55000, 90000},  // the last moment that keeps the schedule
      {55001, 95001},  // later: from the call
      {400000, 440000},
  };
  for (const auto& c : cases) EXPECT_EQ(s.delay_deadline(c.now_us, 40), c.deadline_us) << c.now_us;

  s.reset();
  EXPECT_EQ(s.delay_deadline(50100, 40), 90100);
}

}  // namespace
