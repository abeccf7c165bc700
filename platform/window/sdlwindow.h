#pragma once

#include "platform/ui/nativewindow.h"

#include <SDL2/SDL.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Tempest {

class SdlSession;

// A top-level window of the display through SDL, presenting with Vulkan. It translates SDL's
// keyboard, text, mouse and window events into its owner's entry points: a resize resizes the
// owner (its swapchain is reset at the next frame), an expose asks for a repaint, a close
// request goes to the owner's requestClose (which asks the topmost modal dialog first), and the
// loss of focus releases what was held. The mouse is captured while a button is held.
class SdlWindow final : public NativeWindow {
  public:
    // Opens a window on the display; show mode Maximized opens it maximised. Throws
    // std::runtime_error naming the cause when the display or the window cannot be opened.
    static std::unique_ptr<SdlWindow> create(ShowMode mode, std::string_view title, int w = 1024, int h = 768);
    // The open window of that native handle, or nullptr.
    static SdlWindow* find(uint64_t nativeHandle);
    ~SdlWindow() override;

    uint64_t createVulkanSurface(void* vkInstance) override;
    void     drawableSize(uint32_t& w, uint32_t& h) const override;

    void     processInput() override;
    uint64_t nativeHandle() const override { return x11Window; }
    void     setTitle(std::string_view utf8) override;
    void     setIcon(const Pixmap& picture) override;
    void     setCursor(CursorShape shape) override;
    bool     isMinimized() const override;

    // Receives a line describing every event the window hands on (the gallery prints them).
    void setEventTrace(std::function<void(const std::string&)> fn) { trace = std::move(fn); }

    uint32_t sdlId() const;
    // One SDL event of this window; `typed` is the text of a key-down, when it types any.
    void handle(const SDL_Event& e, std::string_view typed);

  private:
    SdlWindow(std::shared_ptr<SdlSession> session, SDL_Window* window);
    void handleWindowEvent(const SDL_WindowEvent& e);
    void updateCursor();
    void releaseCapture();
    void note(const std::string& line) const;

    std::shared_ptr<SdlSession>                     session;
    SDL_Window*                                     window    = nullptr;
    uint64_t                                        x11Window = 0;
    std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> cursors{};
    CursorShape                                     shownCursor  = CursorShape::Arrow;
    bool                                            cursorHidden = false;
    bool                                            captured     = false;
    std::function<void(const std::string&)>         trace;
};

}
