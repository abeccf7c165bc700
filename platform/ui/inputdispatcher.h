#pragma once

#include "platform/ui/events.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <vector>

namespace Tempest {

class UiOverlay;
class Window;

// Routes a window's input to its widgets. Pointer events are offered to the visible, enabled
// widgets under the pointer in reverse paint order (overlays first, children before their parent,
// a widget before the lower siblings it covers) until one accepts. The widget that accepted a
// press holds the mouse until the release. Keys go to the focused widget, then up its ancestors,
// then to the shortcuts. Every widget is referenced weakly: one destroyed by its own handler is
// never touched again.
class InputDispatcher {
  public:
    static constexpr uint64_t DoubleClickMs = 400;
    static constexpr int      DoubleClickPx = 4;

    explicit InputDispatcher(Window& owner) : win(owner) {}

    void mouseDown(int x, int y, MouseButton button, uint8_t modifier);
    void mouseUp(int x, int y, MouseButton button, uint8_t modifier);
    void mouseMove(int x, int y, uint8_t modifier);
    void mouseWheel(int x, int y, int delta, uint8_t modifier);
    void key(KeyEvent::Type type, Event::KeyType key, char32_t ch, uint8_t modifier);

    void setFocus(Widget* w);
    // w or one of its ancestors was hidden: drop hover, focus and grab inside its subtree.
    void hidden(Widget& w);
    // w leaves the tree without being destroyed: drop hover and focus inside it. A grab stays, so
    // that a widget dragged into an overlay keeps receiving its drag.
    void    detached(Widget& w);
    Widget* focus() const { return focusRef.get(); }
    Widget* hovered() const { return hoverRef.get(); }
    Widget* grabber() const { return grabRef.get(); }

    // The visible, enabled widgets under a window point, topmost first.
    void hitList(const Point& p, std::vector<WidgetRef>& out) const;

  private:
    using MouseHandler = void (Widget::*)(MouseEvent&);

    // Hands w a copy of proto positioned in its coordinates; true when w accepted it.
    static bool deliver(Widget& w, const Point& windowPos, const MouseEvent& proto, MouseHandler handler);
    // Offers proto to the widgets under the pointer until one accepts; answers it, or nullptr.
    // destroyed: the last widget offered died in its handler, which ends the offer.
    Widget*     offer(const Point& windowPos, const MouseEvent& proto, MouseHandler handler, bool& destroyed);
    static void collect(Widget& w, const Point& p, std::vector<WidgetRef>& out);
    // The topmost visible modal overlay, or nullptr.
    UiOverlay* modalOverlay() const;
    // Where a key starts: the focus, or a modal overlay that does not hold the focus.
    Widget& keyTarget() const;
    void    setHover(Widget* w, const Point& windowPos, uint8_t modifier);
    bool    runShortcuts(Event::KeyType key, uint8_t modifier);

    Window&                win;
    WidgetRef              focusRef;
    WidgetRef              hoverRef;
    WidgetRef              grabRef;
    MouseButton            grabButton  = ButtonNone;
    uint64_t               lastPressMs = 0;
    Point                  lastPressPos;
    MouseButton            lastPressButton = ButtonNone;
    bool                   lastPressValid  = false;
    std::vector<WidgetRef> scratch;
};

}
