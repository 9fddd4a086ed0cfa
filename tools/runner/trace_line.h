// One trace line: the game's state at a frame end as a single JSON object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/runner/screen_hash.h"

namespace kalvex::runner {

// Appends one float as a decimal that reads back to the same 32-bit float
// (%.9g), or null for a value that is not finite.
void append_float(std::string& out, float v);

// Appends the line of frame `frame` at tick `tick` with the globals as they
// stand and the hash of plat::screen(), without the newline. With `stars`,
// the star table comes last.
void append_trace_line(std::string& out, std::uint64_t frame, std::uint64_t tick, bool stars);

}  // namespace kalvex::runner
