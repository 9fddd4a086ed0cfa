// Fuzzes the key script and replay file parser. A script it takes must have
// its keys in tick order and every key must name itself back; a script it
// refuses gets one short, printable line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "tools/runner/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvex;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  runner::KeyScript script;
  std::string error;
  if (!runner::parse_key_script(text, script, error)) {
    FUZZ_CHECK(fuzz::one_line(error));
    return 0;
  }
  FUZZ_CHECK(error.empty());
  for (std::size_t i = 0; i < script.keys.size(); ++i) {
    if (i > 0) FUZZ_CHECK(script.keys[i - 1].tick <= script.keys[i].tick);
    const std::string name = runner::key_name(script.keys[i].key);
    plat::Keystroke back;
    FUZZ_CHECK(runner::parse_key_name(name, back));
    FUZZ_CHECK(back.code == script.keys[i].key.code && back.scan == script.keys[i].key.scan);
  }
  return 0;
}
