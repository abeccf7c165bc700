#pragma once

#include "platform/core/application.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tempest {

class SdlWindow;

// The process's connection to the display through SDL, shared by its windows and closed with
// the last of them. While open it is the event loop's waiter: an idle loop sleeps in SDL until
// input arrives or the next timer is due, and work posted from other threads, exit requests
// and repaint requests wake it with an SDL user event. It also reads SDL's queue for all the
// windows and hands each event to the window it belongs to, and installs the system clipboard
// for the text inputs.
class SdlSession final : public LoopWaiter {
  public:
    // The open session, or a new one. Throws std::runtime_error naming the display when it
    // cannot be opened.
    static std::shared_ptr<SdlSession> acquire();
    // The open session, or nullptr.
    static std::shared_ptr<SdlSession> acquireIfOpen();
    ~SdlSession() override;
    SdlSession(const SdlSession&)            = delete;
    SdlSession& operator=(const SdlSession&) = delete;

    void wait(uint64_t timeoutMs) override;
    void wake() override;

    // Delivers every queued event. A key press and the text it types arrive from SDL as two
    // events, which are joined here into one key-down.
    void pump();

    void       add(SdlWindow* w);
    void       remove(SdlWindow* w);
    SdlWindow* find(uint32_t sdlWindowId) const;
    SdlWindow* findByHandle(uint64_t nativeHandle) const;

    // Turns the loop spent waiting for input, and wake-up events sent.
    uint64_t waits() const { return waitCount; }

  private:
    SdlSession();
    void route(const SDL_Event& e, const char* typed);

    uint32_t                wakeEvent = 0;
    std::vector<SdlWindow*> windows;
    uint64_t                waitCount = 0;
};

}
