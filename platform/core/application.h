#pragma once

#include "platform/core/clock.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tempest {

class Font;
class Style;

// Work that a higher layer (the widget runtime) adds to every turn of the loop, after posted
// work and due timers: native input, deferred deletions and window frames.
class LoopClient {
  public:
    virtual ~LoopClient()  = default;
    virtual void runTurn() = 0;
    // True while the client has work for the next turn (a repaint is due), so the loop must not
    // block.
    virtual bool hasPendingWork() const = 0;
};

// Where the loop sleeps between turns when a native event source (a window system) must be
// watched too. wait() returns when an event arrived, wake() was called or the time-out passed;
// wake() may be called from any thread, also before wait().
class LoopWaiter {
  public:
    virtual ~LoopWaiter() = default;
    // timeoutMs: UINT64_MAX waits without a time-out.
    virtual void wait(uint64_t timeoutMs) = 0;
    virtual void wake()                   = 0;
};

// The application object and its event loop. A turn runs posted work, due timers and the loop
// client's turn; between turns the loop blocks until a timer is due, work is posted, wake() is
// called, the client has work or exit is requested; there is no busy waiting. One instance at a
// time. Loops may nest: modal loops run the same turns through processEventsBlocking.
class Application {
  public:
    // clock: time source of the loop and of tickCount; nullptr means the steady system clock.
    explicit Application(const Clock* clock = nullptr);
    Application(const Application&)            = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    static Application* instance();

    // Runs the loop until exit(); returns the code given to exit.
    int exec();
    // One turn without blocking (the manual pump of tests); true when a posted event or a timer
    // ran.
    static bool processEvents();
    // Blocks until there is something to do, then runs one turn. For hand-written modal loops;
    // returns at once when exit has been requested.
    static void processEventsBlocking();

    // Thread-safe: ends exec() and every nested loop with the given code. The request stays
    // until the application object is destroyed, so a request made before exec() (or before
    // the application exists) ends it at once; one left at destruction is dropped.
    static void exit(int code = 0);
    // An application exists and no exit has been requested.
    static bool isRunning();
    // An application exists and the calling thread runs its loop (the one that constructed it).
    static bool isLoopThread();
    // Thread-safe: ends the current blocking wait, so that the next turn runs (input arrived,
    // a widget asked for a repaint).
    static void wake();
    // Installs the client whose turn runs after posted work and timers; nullptr removes it.
    static void setLoopClient(LoopClient* client);
    // Replaces the condition variable the loop sleeps on with a native waiter; nullptr puts it
    // back. The waiter must outlive its installation.
    static void setLoopWaiter(LoopWaiter* waiter);
    // Turns the loop has run since the process started (idle measurements).
    static uint64_t turnCount();
    // Thread-safe: runs fn on the loop thread at the next turn.
    static void post(std::function<void()> fn);

    // Milliseconds of the loop's clock.
    static uint64_t tickCount();
    // On the loop thread with a manual clock this advances the clock instead of sleeping.
    static void sleep(uint64_t ms);

    bool isExitRequested() const;

    // The look every widget draws with. The application owns the style from here on and
    // destroys it with itself (or when another replaces it); without an application it is
    // destroyed at once. While none is installed the widgets' plain default look is used.
    static void         setStyle(Style* s);
    static const Style& style();
    // The font widgets start with.
    static void        setFont(const Font& f);
    static const Font& font();

  private:
    const Clock* clock;
    // Types of the widget layer, which defines the accessors above.
    std::shared_ptr<Style> uiStyle;
    std::shared_ptr<Font>  uiFont;
};

}
