#pragma once

#include "platform/ui/font.h"
#include "platform/ui/widget.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tempest {

class Device;
class FramePresenter;
class InputDispatcher;
class NativeWindow;
class PaintEvent;
class Timer;
class TextureAtlas;
class UiOverlay;
class VectorImage;
class WidgetTreeFile;

// The root of a widget tree. Input enters through the entry points below, from the native
// window or from a test driver alike; the loop calls renderFrame once per turn. A window made
// with a size alone has no native surface.
class Window : public Widget {
  public:
    Window(int w, int h);
    // On the screen: takes the native window's input and size. Without a device it draws nothing
    // by itself (a subclass brings its own swapchain and overrides renderFrame); with one, it
    // presents its tree through a swapchain of its own.
    explicit Window(std::unique_ptr<NativeWindow> native);
    Window(Device& device, std::unique_ptr<NativeWindow> native);
    ~Window() override;

    // The native window, or nullptr for a window without one.
    NativeWindow*   nativeWindow() const { return native.get(); }
    FramePresenter* presenter() const { return frames.get(); }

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
    // The window lost the keyboard focus. The window system sends no key-up for the keys held
    // and no release for the buttons held meanwhile: both are sent here, so that no modifier
    // stays on and no widget keeps the mouse.
    void focusLost();
    // The user asks to close the window: closeEvent may keep it open by accepting. Answers true
    // when the window closed; closing the last open window ends the application.
    bool requestClose();

    // Runs once per turn of the event loop. With a presenter, draws the tree when it asked for a
    // repaint; without one it only takes the repaint request.
    virtual void renderFrame();
    // Whether the next turn has a frame to draw, so that the loop must not block: by default a
    // repaint request. A window whose frames wait for the GPU answers false meanwhile and wakes
    // the loop itself once the GPU is done.
    virtual bool wantsFrame() const { return hasRepaintRequest(); }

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

    Widget* focusWidget() const;
    Widget* hoveredWidget() const;
    Widget* mouseGrabber() const;
    // The cursor of the widget under the pointer (or holding the mouse).
    CursorShape currentCursor() const;

    size_t overlaysCount() const { return overlays.size(); }

    // How long the pointer rests before the tooltip of what it is over appears.
    static constexpr uint64_t ToolTipDelayMs = 600;
    // The tooltip shown now, or empty; it goes away with the next move, press, wheel or key.
    const std::string& shownToolTip() const { return toolTipText; }

    UiOverlay& overlay(size_t i) const { return *overlays[i]; }

    // From now on every repaint that moves, shows or hides a named widget rewrites the file
    // with the rectangles of the tree (see WidgetTreeFile); an empty path stops it.
    void setWidgetTreeFile(const std::filesystem::path& path);

  protected:
    // Reads pending native input; called by the loop once per turn before the frame.
    virtual void processNativeInput();

  private:
    void requestRepaint();
    void showToolTip();
    void hideToolTip();
    void paintToolTip(PaintEvent& root);
    void noteKey(Event::KeyType key, bool down);
    void layoutOverlays();
    void addOverlay(UiOverlay* o);
    void forgetOverlay(UiOverlay* o);

    std::unique_ptr<NativeWindow>    native;
    std::unique_ptr<FramePresenter>  frames;
    std::unique_ptr<InputDispatcher> input;
    // Held keys and buttons, answered by focusLost().
    std::vector<Event::KeyType>             heldKeys;
    uint8_t                                 heldButtons = 0;
    Point                                   lastPointer;
    std::vector<std::unique_ptr<UiOverlay>> overlays;
    Font                                    paintFont;
    std::unique_ptr<Timer>                  toolTipTimer;
    std::unique_ptr<WidgetTreeFile>         treeFile;
    std::string                             toolTipText;
    Point                                   toolTipAt;
    bool                                    repaintRequest = true;
    bool                                    closed         = false;

    friend class Widget;
    friend class UiOverlay;
    friend class UiRuntime;
    friend class InputDispatcher;
    friend class SystemApi;
};

}
