// Whether an X server has a window manager, for the X11 video driver: without
// one, SDL's fullscreen would leave the window as it is while SDL takes it to
// be as large as the display. Xlib is looked up at run time, as SDL does.
#include "platform/sdl/sdl_detail.h"

#if __has_include(<X11/Xlib.h>)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace kalvex::plat::sdl {

bool has_window_manager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  if (xlib == nullptr) return true;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  using RootWindow = Window (*)(Display*);
  const auto intern = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
  const auto get = reinterpret_cast<GetProperty>(dlsym(xlib, "XGetWindowProperty"));
  const auto xfree = reinterpret_cast<Free>(dlsym(xlib, "XFree"));
  const auto root = reinterpret_cast<RootWindow>(dlsym(xlib, "XDefaultRootWindow"));
  if (intern == nullptr || get == nullptr || xfree == nullptr || root == nullptr) return true;
  // A window manager that follows the EWMH names its check window on the
  // root window; one that does not is unlikely to handle fullscreen either.
  Display* d = info.info.x11.display;
  const Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = get(d, root(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
  const bool found = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr) xfree(data);
  return found;
}

}  // namespace kalvex::plat::sdl
#else
// Built without X11 headers: every video driver is left to SDL.
bool kalvex::plat::sdl::has_window_manager(SDL_Window*) { return true; }
#endif
