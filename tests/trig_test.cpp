#include "platform/dos/trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/support/exact_trig.h"

namespace {

using kalvex::testing::exact_cos;
using kalvex::testing::exact_sin;
using kalvex::trig::cos;
using kalvex::trig::sin;

// Correctly rounded values, worked out at 400 bits: floats closest to a
// multiple of pi/2 (the hardest reductions), angles where a common C library
// rounds the wrong way, tiny and large arguments, negative ones, and floats
// below 2^9 whose sine or cosine lies nearest to halfway between two doubles
// (within 2^-78 of the value: no fast path may decide them).
struct Case {
  double x, sin, cos;
};
constexpr Case kCases[] = {
    {0x1.f9cbe20000000p+7, 0x1.0000000000000p+0, -0x1.1fa3bb9a07e78p-28},   // 252.898209
    {0x1.f9cbe20000000p+8, -0x1.1fa3bb9a07e78p-27, -0x1.0000000000000p+0},  // 505.796417
    {0x1.f9cbe20000000p+9, 0x1.1fa3bb9a07e78p-26, 0x1.fffffffffffffp-1},    // 1011.59283
    {0x1.f9cbe20000000p+10, 0x1.1fa3bb9a07e77p-25, 0x1.ffffffffffffbp-1},   // 2023.18567
    {0x1.005a380000000p+0, 0x1.af36abd25a781p-1, 0x1.140a9a9668e89p-1},     // 1.00137663
    {0x1.00a2a00000000p+0, 0x1.af84adb1a713fp-1, 0x1.139098fef3f26p-1},     // 1.00248146
    {0x1.8fa7c00000000p-4, 0x1.8f057cbeef078p-4, 0x1.fd9092574c319p-1},     // 0.0975720882
    {0x1.0805480000000p-3, 0x1.074a389397aa7p-3, 0x1.fbc0566075a2fp-1},     // 0.128916323
    {0x1.5798ee0000000p-27, 0x1.5798ee0000000p-27, 0x1.0000000000000p+0},   // 9.99999994e-09
    {0x1.0000000000000p-27, 0x1.0000000000000p-27, 0x1.0000000000000p+0},   // 7.4505806e-09
    {0x1.921fb00000000p-1, 0x1.6a09e2ae9667dp-1, 0x1.6a09ea215107fp-1},     // 0.785398006
    {0x1.24b4b80000000p+6, -0x1.974d5a1abfad2p-1, -0x1.363d7ac7cb67dp-1},   // 73.1764832
    {0x1.f440000000000p+9, 0x1.fd948c50a7a0dp-1, 0x1.8dbff75eb664fp-4},     // 1000.5
    {-0x1.4000000000000p+1, -0x1.326af0dcfcab1p-1, -0x1.9a2f7ef858b7dp-1},  // -2.5
    {-0x1.0010000000000p+9, 0x1.73c4af87ea73fp-5, -0x1.ff78f545f3887p-1},   // -512.125
    {0x1.ffffcc0000000p+15, 0x1.85fb85abd64e7p-1, -0x1.4bbfd693e954fp-1},   // 65535.8984
    {0x1.41d4180000000p-1, 0x1.2d0cfc965fd81p-1, 0x1.9e2400180659ep-1},     // 0.628571272
    {0x1.a414f00000000p-4, 0x1.a35882d12bf82p-4, 0x1.fd4f45eaff0d8p-1},     // 0.10255903
    {0x1.f292520000000p-11, 0x1.f2924d134d221p-11, 0x1.fffff0d409a89p-1},   // 0.00095094979
    {0x1.83e3ca0000000p+6, 0x1.9eaab31f7aabfp-2, -0x1.d4245535d87bbp-1},    // 96.9724503
    {0x1.fcb9220000000p+1, -0x1.7aca12850b933p-1, -0x1.587974293f8f2p-1},   // 3.97439981
    {0x1.27ab9c0000000p+3, 0x1.78e1f4a719be8p-3, -0x1.f741807916192p-1},    // 9.23969841
};

TEST(Trig, GivesTheCorrectlyRoundedValue) {
  for (const Case& c : kCases) {
    EXPECT_EQ(sin(c.x), c.sin) << std::hexfloat << c.x;
    EXPECT_EQ(cos(c.x), c.cos) << std::hexfloat << c.x;
    EXPECT_EQ(sin(-c.x), -c.sin) << std::hexfloat << c.x;
    EXPECT_EQ(cos(-c.x), c.cos) << std::hexfloat << c.x;
    // The integer reference of the test below agrees.
    EXPECT_EQ(exact_sin(c.x), c.sin) << std::hexfloat << c.x;
    EXPECT_EQ(exact_cos(c.x), c.cos) << std::hexfloat << c.x;
  }
}

TEST(Trig, SpecialArguments) {
  EXPECT_EQ(sin(0.0), 0.0);
  EXPECT_TRUE(std::signbit(sin(-0.0)));
  EXPECT_EQ(cos(0.0), 1.0);
  EXPECT_EQ(cos(-0.0), 1.0);
  EXPECT_TRUE(std::isnan(sin(INFINITY)));
  EXPECT_TRUE(std::isnan(cos(-INFINITY)));
  EXPECT_TRUE(std::isnan(sin(NAN)));
}

// Every angle the game forms is a float well inside +-2^11. Over every
// KALVEX_TRIG_STRIDE-th float there (every one with stride 1, some
// 1.3 billion, a long run), both signs: the fast path gives exactly the
// slow series' value, and both are the exact value correctly rounded, as
// the integer reference works it out (the C library's own sine and cosine
// are not that exact everywhere).
TEST(Trig, FastPathAgreesWithTheSeriesOverTheGameRange) {
  std::uint32_t stride = 1021;
  if (const char* s = std::getenv("KALVEX_TRIG_STRIDE"))
    stride = static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10));
  ASSERT_GT(stride, 0u);
  constexpr std::uint32_t kFrom = 0x32000000;  // 2^-27: below it sin x = x and cos x = 1
  constexpr std::uint32_t kTo = 0x45000000;    // 2^11
  for (std::uint32_t b = kFrom; b < kTo; b += stride) {
    for (std::uint32_t sign : {0u, 0x80000000u}) {
      const std::uint32_t u = b | sign;
      float f;
      std::memcpy(&f, &u, 4);
      const double x = f;
      const double s = sin(x), c = cos(x);
      ASSERT_EQ(s, kalvex::trig::sin_by_series(x)) << std::hexfloat << x;
      ASSERT_EQ(c, kalvex::trig::cos_by_series(x)) << std::hexfloat << x;
      ASSERT_EQ(s, exact_sin(x)) << std::hexfloat << x;
      ASSERT_EQ(c, exact_cos(x)) << std::hexfloat << x;
    }
  }
}

}  // namespace
