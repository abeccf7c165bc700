// x11wm: what a window manager does to a window when the user clicks its buttons, for the
// end-to-end tests, which run under Xvfb without a window manager.
//
//   x11wm close <window>      the close button: WM_DELETE_WINDOW through WM_PROTOCOLS
//   x11wm minimize <window>   iconify: _NET_WM_STATE_HIDDEN set, then the window unmapped
//   x11wm restore <window>    the state cleared, the window mapped again
//   x11wm key <keysym>        presses and releases the key of a keysym through XTEST. A keysym
//                             missing from the layout is first bound to a free keycode for good,
//                             as a layout with that key would have it: xdotool binds a spare
//                             keycode only while it types, and a client that reads the mapping
//                             late (a loaded machine) then sees the key without its character

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

// The keycode of `sym`; when the layout lacks it, the highest keycode without any symbol gets it.
KeyCode bindKeysym(Display* d, KeySym sym) {
  if(const KeyCode code = XKeysymToKeycode(d, sym); code != 0)
    return code;
  int min = 0, max = 0, perCode = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* map = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &perCode);
  if(map == nullptr)
    return 0;
  int freeCode = 0;
  for(int code = max; code >= min && freeCode == 0; --code) {
    bool empty = true;
    for(int i = 0; i < perCode; ++i)
      empty = empty && map[(code - min) * perCode + i] == NoSymbol;
    if(empty)
      freeCode = code;
  }
  XFree(map);
  if(freeCode == 0)
    return 0;
  KeySym both[2] = {sym, sym};
  XChangeKeyboardMapping(d, freeCode, 2, both, 1);
  XSync(d, False);
  return KeyCode(freeCode);
}

}

int main(int argc, char** argv) {
  if(argc != 3) {
    std::fprintf(stderr, "usage: x11wm close|minimize|restore <window> | key <keysym>\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if(d == nullptr) {
    std::fprintf(stderr, "x11wm: unable to open the display\n");
    return 1;
  }
  if(std::strcmp(argv[1], "key") == 0) {
    const KeySym  sym  = XStringToKeysym(argv[2]);
    const KeyCode code = sym != NoSymbol ? bindKeysym(d, sym) : 0;
    const bool    ok   = code != 0 && XTestFakeKeyEvent(d, code, True, CurrentTime) != 0 &&
                    XTestFakeKeyEvent(d, code, False, CurrentTime) != 0;
    if(!ok)
      std::fprintf(stderr, "x11wm: unable to press the key of %s\n", argv[2]);
    XSync(d, False);
    XCloseDisplay(d);
    return ok ? 0 : 1;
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
