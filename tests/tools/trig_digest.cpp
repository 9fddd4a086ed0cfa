// trig_digest [STRIDE]: an FNV-1a 64-bit digest of the bits of sin and cos of
// every STRIDE-th float from 2^-27 to 2^11, both signs, in this build. Two
// builds that print the same digest computed the same values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/dos/trig.h"

int main(int argc, char** argv) {
  const unsigned long stride = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
  if (stride == 0) {
    std::fprintf(stderr, "trig_digest: STRIDE must be 1 or more\n");
    return 2;
  }
  std::uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) {
      h ^= (u >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  std::uint64_t count = 0;
  for (std::uint64_t b = 0x32000000; b < 0x45000000; b += stride) {
    for (std::uint32_t sign : {0u, 0x80000000u}) {
      const std::uint32_t u = static_cast<std::uint32_t>(b) | sign;
      float f;
      std::memcpy(&f, &u, 4);
      mix(kalvex::trig::sin(f));
      mix(kalvex::trig::cos(f));
      ++count;
    }
  }
  std::printf("%llu %016llx\n", static_cast<unsigned long long>(count), static_cast<unsigned long long>(h));
  return 0;
}
