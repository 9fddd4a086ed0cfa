// Filters in front of Xlib's error handlers, for the X11 video driver.
//
// When the program ends, SDL may just have sent a wake-up message to its own
// window on a second connection to the X server; if the server handles that
// message after the window is destroyed, it answers BadWindow. That error is
// dropped here.
//
// Any other error (the window destroyed from outside, as by `xdotool
// windowclose`, makes every later request about it fail) would have Xlib's
// default handler print it and exit with status 1 at once, leaving the
// recording without its end: here it is noted instead, and the backend ends
// the game at its next poll as a close request does, the files completed.
// A window destroyed from outside is a close and says nothing; another error
// says what it was in one line.
//
// When the connection to the X server is lost (the server ended or was
// killed, or a window manager killed the client), the program says so in one
// line of its own, completes its files (end_signals' last words) and ends
// with status 0, as when its window is closed. Nothing can be done over a
// dead connection, and Xlib must not get control back, so it ends at once.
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
#include <cstdio>
#include <cstring>

#include "platform/os/end_signals.h"

namespace kalvex::plat::sdl {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);

bool g_failed = false;

int on_x_error(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  if (g_failed) return 0;  // the first error tells; the rest follow from it
  g_failed = true;
  if (error->error_code != BadWindow && error->error_code != BadDrawable) {
    std::fprintf(stderr, "%s: the display reported an error (code %d, request %d); ending\n",
                 program_invocation_short_name, error->error_code, error->request_code);
  }
  return 0;
}

[[noreturn]] int on_lost_display(Display*) {
  static constexpr char kMessage[] = ": lost the connection to the display\n";
  const char* name = program_invocation_short_name;
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, name, std::strlen(name));
  n = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  end_signals::end_now(0);
}

}  // namespace

bool x11_failed() { return g_failed; }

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
  set(on_x_error);
  using SetIoHandler = IoErrorHandler (*)(IoErrorHandler);
  auto set_io = reinterpret_cast<SetIoHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set_io != nullptr) set_io(on_lost_display);
}

}  // namespace kalvex::plat::sdl
#else
// Built without X11 headers: there is no X11 driver to filter.
void kalvex::plat::sdl::filter_x11_errors() {}
bool kalvex::plat::sdl::x11_failed() { return false; }
#endif
