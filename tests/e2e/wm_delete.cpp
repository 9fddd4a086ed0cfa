// Asks an X11 window to close the way a window manager does when the user
// clicks its close button: a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW. Used by the end-to-end window test, which runs on a bare
// X server without a window manager.
//
//   wm_delete WINDOW_ID
//
// Exit status: 0 sent, 1 no display or the window does not take the request,
// 2 bad usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Whether the window lists WM_DELETE_WINDOW among its WM_PROTOCOLS.
bool takes_delete(Display* d, Window w, Atom wm_delete) {
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(d, w, &protocols, &count) == 0) return false;
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || protocols[i] == wm_delete;
  XFree(protocols);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wm_delete WINDOW_ID\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (end == argv[1] || *end != '\0' || id == 0) {
    std::fprintf(stderr, "wm_delete: bad window id '%s'\n", argv[1]);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "wm_delete: cannot open the display\n");
    return 1;
  }
  const auto w = static_cast<Window>(id);
  const Atom wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
  if (!takes_delete(d, w, wm_delete)) {
    std::fprintf(stderr, "wm_delete: window 0x%lx does not take WM_DELETE_WINDOW\n", id);
    XCloseDisplay(d);
    return 1;
  }
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = wm_protocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(wm_delete);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
