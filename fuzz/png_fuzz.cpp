// Fuzzes the PNG reader. An image it takes has as many pixels as its size
// says, and a palette image's pixels are indices; a file it refuses gets one
// short, printable line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/os/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvex;
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  plat::Image img;
  std::string error;
  const bool ok = plat::read_png(f, "'input'", img, error);
  std::fclose(f);
  if (!ok) {
    FUZZ_CHECK(fuzz::one_line(error));
    return 0;
  }
  FUZZ_CHECK(img.width > 0 && img.height > 0);
  FUZZ_CHECK(img.px.size() == static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
  for (const std::uint32_t p : img.px) FUZZ_CHECK(img.indexed ? p < 256 : p <= 0xFFFFFFu);
  return 0;
}
