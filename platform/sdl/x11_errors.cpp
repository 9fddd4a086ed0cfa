// A filter in front of Xlib's error handler, for the X11 video driver.
//
// When the program ends, SDL may just have sent a wake-up message to its own
// window on a second connection to the X server; if the server handles that
// message after the window is destroyed, it answers BadWindow, and Xlib's
// default handler prints the error and exits with status 1 while SDL closes
// the connection. That error is dropped here; every other one goes on to the
// handler that was there before.
//
// When the connection to the X server is lost (the server ended or was
// killed), Xlib's default handler prints its own message and exits with
// status 1; here the program says so in one line of its own and ends with
// status 0, as when its window is closed. Nothing can be cleaned up over a
// dead connection, so it ends at once.
//
// Xlib is looked up at run time, as SDL does, so that the program does not
// need it where there is no X server.
#include "platform/sdl/sdl_detail.h"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kalvex::plat::sdl {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);
ErrorHandler g_previous = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return g_previous != nullptr ? g_previous(display, error) : 0;
}

[[noreturn]] int on_lost_display(Display*) {
  static constexpr char kMessage[] = ": lost the connection to the display\n";
  const char* name = program_invocation_short_name;
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, name, std::strlen(name));
  n = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(0);
}

}  // namespace

void filter_x11_errors() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  if (xlib == nullptr) return;
  using SetHandler = ErrorHandler (*)(ErrorHandler);
  auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler"));
  if (set == nullptr) return;
  // SDL installs its own handler when it starts and passes on to the one it
  // found, which from now on is this one.
  g_previous = set(on_x_error);
  using SetIoHandler = IoErrorHandler (*)(IoErrorHandler);
  auto set_io = reinterpret_cast<SetIoHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set_io != nullptr) set_io(on_lost_display);
}

}  // namespace kalvex::plat::sdl
#else
// Built without X11 headers: there is no X11 driver to filter.
void kalvex::plat::sdl::filter_x11_errors() {}
#endif
