#pragma once

namespace Tempest {

// A nested event loop, as dialogs and menus run while they are shown. It runs the application's
// turns (posted work, timers, input, deferred deletions, frames) until exit() is called or the
// application is asked to end; loops may nest and may run before Application::exec.
class ModalLoop {
  public:
    ModalLoop()                            = default;
    ModalLoop(const ModalLoop&)            = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // Answers the code given to exit(), or -1 when the application ended the loop.
    int  exec();
    void exit(int code = 0);
    bool isRunning() const { return running; }
    // exit() was called: the loop ends at the end of its current turn.
    bool isEnding() const { return finished; }

  private:
    bool running  = false;
    bool finished = false;
    int  result   = 0;
};

}
