#pragma once

// Pointer and keyboard input to the real program's window through XTest, as a person's would
// arrive. Coordinates are the screen's; windowOrigin turns window coordinates into them.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <utility>

namespace ZorvaBench {

// Where the window's top-left corner is on the screen.
inline std::pair<int, int> windowOrigin(Display* dpy, Window w) {
  int    x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  return {x, y};
}

inline void fakeMove(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XSync(dpy, False);
}

// The left button.
inline void fakeButton(Display* dpy, bool down) {
  XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
  XSync(dpy, False);
}

}
