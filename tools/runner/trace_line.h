// One trace line: the game's state at a frame end as a single JSON object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/surface.h"

namespace kalvex::runner {

// FNV-1a, 64 bits, over n bytes.
std::uint64_t fnv1a64(const std::uint8_t* p, std::size_t n);

// The same hash over the screen's pixels, row by row, computed faster on the
// long runs of black (colour 0) that fill most of a frame.
std::uint64_t screen_hash(const plat::Surface& s);

// Appends one float as a decimal that reads back to the same 32-bit float
// (%.9g), or null for a value that is not finite.
void append_float(std::string& out, float v);

// Appends the line of frame `frame` at tick `tick` with the globals as they
// stand and the hash of plat::screen(), without the newline. With `stars`,
// the star table comes last.
void append_trace_line(std::string& out, std::uint64_t frame, std::uint64_t tick, bool stars);

}  // namespace kalvex::runner
