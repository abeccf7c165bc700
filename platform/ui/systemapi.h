#pragma once

#include "platform/core/signal.h"

#include <memory>

namespace Tempest {

class Clipboard;
class ModalLoop;
class UiOverlay;

class SystemApi {
  public:
    SystemApi() = delete;

    // Shows o above the widget tree of the most recent window, which takes ownership of it. Without
    // a window the overlay is destroyed.
    static void addOverlay(UiOverlay* o);
    // Ends the event loop and every modal loop running in it.
    static void exit();

    // The clipboard of text inputs: in memory until a native window installs the system's.
    static Clipboard& clipboard();
    // nullptr puts back the in-memory clipboard.
    static void setClipboard(std::unique_ptr<Clipboard> c);

    // Emitted when a modal loop starts, before its first turn, so that a test can script it.
    static Signal<void(ModalLoop&)>& onModalLoopStarted();
};

}
