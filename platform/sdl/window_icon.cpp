// The window's icon: the picture the build draws for the desktop's icon theme
// (see tools/make_icon.cpp), so the window and the menu show the same icon.

#include <SDL.h>

#include <cstdint>

#include "platform/draw/surface.h"
#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {

namespace {
#include "window_icon.inc"
static_assert(sizeof kIconPixels == static_cast<std::size_t>(kIconWidth) * kIconHeight);
}  // namespace

SDL_Surface* make_window_icon() {
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormat(0, kIconWidth, kIconHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return nullptr;
  auto* row = static_cast<std::uint8_t*>(icon->pixels);
  for (int y = 0; y < kIconHeight; ++y, row += icon->pitch) {
    auto* px = reinterpret_cast<std::uint32_t*>(row);
    for (int x = 0; x < kIconWidth; ++x) px[x] = 0xFF000000u | kPalette[kIconPixels[y * kIconWidth + x] & 15];
  }
  return icon;
}

void set_window_icon(SDL_Window* window) {
  SDL_Surface* icon = make_window_icon();
  if (icon == nullptr) return;  // a window without an icon still plays
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace kalvex::plat::sdl
