#pragma once

#include "platform/ui/font.h"
#include "platform/ui/widget.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Tempest {

class InputDispatcher;
class TextureAtlas;
class UiOverlay;
class VectorImage;

// The root of a widget tree. Input enters through the entry points below, from the native
// window or from a test driver alike; the loop calls renderFrame once per turn. A window made
// here has a size and no native surface.
class Window : public Widget {
  public:
    Window(int w, int h);
    ~Window() override;

    // Entry points of input, in window coordinates. Events outside the window reach only a
    // widget that holds the mouse; unknown buttons and key codes are dropped.
    void mouseDown(int x, int y, MouseButton button, uint8_t modifier = 0);
    void mouseUp(int x, int y, MouseButton button, uint8_t modifier = 0);
    void mouseMove(int x, int y, uint8_t modifier = 0);
    void mouseWheel(int x, int y, int delta, uint8_t modifier = 0);
    // text: the UTF-8 the key types (empty for none); invalid sequences become U+FFFD.
    // altGr: the Alt in modifier comes from AltGr, so the key still types its character.
    void keyDown(Event::KeyType key, std::string_view text = {}, uint8_t modifier = 0, bool altGr = false);
    void keyRepeat(Event::KeyType key, std::string_view text = {}, uint8_t modifier = 0, bool altGr = false);
    void keyUp(Event::KeyType key, uint8_t modifier = 0);
    // The user asks to close the window: closeEvent may keep it open by accepting. Answers true
    // when the window closed; closing the last open window ends the application.
    bool requestClose();

    // Runs once per turn of the event loop. The base has no surface to draw on: it only takes
    // the repaint request.
    virtual void renderFrame();

    // Repaints the whole tree into the image (which is cleared first and takes the window's
    // size): every widget before its children, hidden ones skipped, the overlays last. Takes the
    // repaint request.
    void dispatchPaintEvent(VectorImage& image, TextureAtlas& atlas);
    using Widget::dispatchPaintEvent;
    // The font painters of this window start with.
    void        setFont(const Font& f) { paintFont = f; }
    const Font& font() const { return paintFont; }

    bool hasRepaintRequest() const { return repaintRequest; }
    // Takes the repaint request: true when there was one.
    bool takeRepaintRequest();

    Widget*     focusWidget() const;
    Widget*     hoveredWidget() const;
    Widget*     mouseGrabber() const;
    // The cursor of the widget under the pointer (or holding the mouse).
    CursorShape currentCursor() const;

    size_t     overlaysCount() const { return overlays.size(); }
    UiOverlay& overlay(size_t i) const { return *overlays[i]; }

  protected:
    // Reads pending native input; called by the loop once per turn before the frame.
    virtual void processNativeInput();

  private:
    void requestRepaint();
    void layoutOverlays();
    void addOverlay(UiOverlay* o);
    void forgetOverlay(UiOverlay* o);

    std::unique_ptr<InputDispatcher>        input;
    std::vector<std::unique_ptr<UiOverlay>> overlays;
    Font                                    paintFont;
    bool                                    repaintRequest = true;
    bool                                    closed         = false;

  friend class Widget;
  friend class UiOverlay;
  friend class UiRuntime;
  friend class InputDispatcher;
  friend class SystemApi;
};

}
