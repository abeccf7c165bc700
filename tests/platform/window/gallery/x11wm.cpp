// x11wm: what a window manager does to a window when the user clicks its buttons, for the
// end-to-end tests, which run under Xvfb without a window manager.
//
//   x11wm close <window>      the close button: WM_DELETE_WINDOW through WM_PROTOCOLS
//   x11wm minimize <window>   iconify: _NET_WM_STATE_HIDDEN set, then the window unmapped
//   x11wm restore <window>    the state cleared, the window mapped again

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void setState(Display* d, Window w, bool hidden) {
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  if(hidden) {
    Atom value = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
    XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  } else {
    XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
  }
}

}

int main(int argc, char** argv) {
  if(argc != 3) {
    std::fprintf(stderr, "usage: x11wm close|minimize|restore <window>\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if(d == nullptr) {
    std::fprintf(stderr, "x11wm: unable to open the display\n");
    return 1;
  }
  const Window w = Window(std::strtoul(argv[2], nullptr, 0));
  if(std::strcmp(argv[1], "close") == 0) {
    XEvent e               = {};
    e.xclient.type         = ClientMessage;
    e.xclient.window       = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format       = 32;
    e.xclient.data.l[0]    = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1]    = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
  } else if(std::strcmp(argv[1], "minimize") == 0) {
    setState(d, w, true);
    XUnmapWindow(d, w);
  } else if(std::strcmp(argv[1], "restore") == 0) {
    setState(d, w, false);
    XMapWindow(d, w);
  } else {
    std::fprintf(stderr, "x11wm: unknown command %s\n", argv[1]);
    XCloseDisplay(d);
    return 2;
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
