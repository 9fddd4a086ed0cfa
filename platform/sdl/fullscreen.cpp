// Fullscreen by SDL where a window manager makes the window fullscreen; on an
// X server without one the window does it itself, covering its display and
// coming back to its own size and place after.
#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {

void Fullscreen::set(SDL_Window* window, bool on) {
  if (window == nullptr || on == on_) return;
  if (on) {
    // Without a window manager SDL's fullscreen leaves the window as it is
    // while SDL takes it to be as large as the display: the picture would be
    // laid out for a drawable that is not there.
    own_ = !has_window_manager(window);
    if (own_) {
      SDL_Rect display{0, 0, 0, 0};
      const int index = SDL_GetWindowDisplayIndex(window);
      if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) != 0) return;
      SDL_GetWindowPosition(window, &saved_.x, &saved_.y);
      SDL_GetWindowSize(window, &saved_.w, &saved_.h);
      SDL_SetWindowPosition(window, display.x, display.y);
      SDL_SetWindowSize(window, display.w, display.h);
    } else if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      return;
    }
  } else if (own_) {
    SDL_SetWindowSize(window, saved_.w, saved_.h);
    SDL_SetWindowPosition(window, saved_.x, saved_.y);
  } else {
    SDL_SetWindowFullscreen(window, 0);
  }
  // The game takes no mouse input: in fullscreen the pointer would only sit
  // on the picture.
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  on_ = on;
}

}  // namespace kalvex::plat::sdl
