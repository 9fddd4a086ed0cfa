// An object drawn by its kind, and erased again.
#pragma once

#include <cstdint>

namespace kalvex {

// Draw slot i again in black, by its kind, where it was drawn last. The
// saucers' ellipse has radii size + saucer_dx and size + saucer_dy: the
// object loop and the hit erase a saucer with different radii.
void erase_object(int i, int saucer_dx, int saucer_dy);

// An attacker of `size` centred on (x, y): a ball in `colour` with an outline
// and a bar across it in the darker `colour - 8`.
void draw_attacker(double x, double y, double size, int colour);

// Draw slot i by its kind; an attacker sets `rod` and may fire.
void draw_object(int i, std::int16_t& rod);

}  // namespace kalvex
