/*
 * Keeps the single backend pointer and screen; set_backend() must precede the first backend()
 * call.
 */
#include "platform/backend.h"

namespace kalvex::plat {

namespace {
Backend* g_backend = nullptr;
Surface g_screen;
}  // namespace

void set_backend(Backend* b) { g_backend = b; }

Backend& backend() { return *g_backend; }

Surface& screen() { return g_screen; }

}  // namespace kalvex::plat
