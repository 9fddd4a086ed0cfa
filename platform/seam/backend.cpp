/*
 * Holds the layer's shared backend, screen and seed: a fixed seed, zero included, wins, and
 * without one run_seed() needs set_backend() called first.
 */
#include "platform/seam/backend.h"

namespace kalvex::plat {

namespace {
Backend* g_backend = nullptr;
std::optional<std::uint32_t> g_fixed_seed;
}  // namespace

Surface detail::g_screen;

void set_fixed_seed(std::optional<std::uint32_t> seed) { g_fixed_seed = seed; }

std::uint32_t run_seed() { return g_fixed_seed ? *g_fixed_seed : g_backend->seed(); }

void set_backend(Backend* b) { g_backend = b; }

Backend& backend() { return *g_backend; }

}  // namespace kalvex::plat
