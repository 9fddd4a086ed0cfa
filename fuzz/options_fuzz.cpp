// Fuzzes the command lines of both programs. The input is the arguments,
// separated by NUL bytes; its first byte picks the program. An error is one
// short, printable line that names what is wrong.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/runner/options.h"
#include "tools/window_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvex;
  if (size == 0) return 0;
  const bool window = (data[0] & 1) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> args;
  std::size_t pos = 0;
  while (pos <= rest.size() && !rest.empty()) {
    const std::size_t nul = rest.find('\0', pos);
    args.push_back(rest.substr(pos, nul == std::string_view::npos ? std::string_view::npos : nul - pos));
    if (nul == std::string_view::npos) break;
    pos = nul + 1;
  }
  std::string error;
  if (window) {
    window::Options o;
    if (!window::parse_options(args, o, error)) FUZZ_CHECK(fuzz::one_line(error));
    return 0;
  }
  runner::Options o;
  if (!runner::parse_options(args, o, error)) {
    FUZZ_CHECK(fuzz::one_line(error));
    return 0;
  }
  FUZZ_CHECK(o.height == 480 || o.height == 350);
  for (const auto& r : o.shots) FUZZ_CHECK(r.first >= 1 && r.first <= r.last && r.step >= 1);
  return 0;
}
