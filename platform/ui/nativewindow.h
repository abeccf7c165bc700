#pragma once

#include "platform/gfx/swapchain.h"
#include "platform/ui/sizepolicy.h"

#include <cstdint>
#include <string_view>

namespace Tempest {

class Pixmap;
class Window;

// A window of the window system behind a Tempest::Window: it reads the system's input and
// hands it to the window's entry points, and it is the surface the window's swapchain presents
// to. The backends live in platform/window.
class NativeWindow : public SwapchainSurface {
  public:
    enum ShowMode : uint8_t {
      Normal    = 1,
      Maximized = 2,
      Minimized = 3,
    };

    // The window that receives the input; set by that window's constructor.
    void    attach(Window* w) { target = w; }
    Window* owner() const { return target; }

    // Reads the pending input of this window and delivers it to the owner.
    virtual void processInput() = 0;
    // The window system's handle of the window (an X11 window id).
    virtual uint64_t nativeHandle() const            = 0;
    virtual void     setTitle(std::string_view utf8) = 0;
    // Any picture; converted to 8-bit RGBA.
    virtual void setIcon(const Pixmap& picture) = 0;
    virtual void setCursor(CursorShape shape)   = 0;
    virtual bool isMinimized() const            = 0;

  private:
    Window* target = nullptr;
};

}
