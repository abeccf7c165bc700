#pragma once

#include "platform/core/application.h"
#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Tempest {

class Clipboard;
class ModalLoop;
class Shortcut;
class Window;

// The widget runtime's part of each loop turn (native input, deferred deletions, window frames)
// and its registries: windows, shortcuts, pending deletions and the depth of nested modal loops.
// One per process; it installs itself as the application's loop client on first use.
class UiRuntime final : public LoopClient {
  public:
    static UiRuntime& instance();

    void runTurn() override;
    bool hasPendingWork() const override;

    void                        addWindow(Window* w);
    void                        removeWindow(Window* w);
    const std::vector<Window*>& windows() const { return windowList; }

    void                          addShortcut(Shortcut* s);
    void                          removeShortcut(Shortcut* s);
    const std::vector<Shortcut*>& shortcuts() const { return shortcutList; }
    uint64_t                      nextShortcutSerial() { return ++shortcutSerial; }

    void deleteLater(Widget* w);

    Clipboard& clipboard();
    void       setClipboard(std::unique_ptr<Clipboard> c);

    int                      modalDepth() const { return depth; }
    void                     enterModal(ModalLoop& loop);
    void                     leaveModal();
    Signal<void(ModalLoop&)> modalLoopStarted;

  private:
    UiRuntime();
    ~UiRuntime() override;
    void runDeletions();

    struct Pending {
        WidgetRef widget;
        // Loop depth at the request: a nested loop must not delete what an outer handler uses.
        int depth = 0;
    };

    std::vector<Window*>   windowList;
    std::vector<Shortcut*> shortcutList;
    std::vector<Pending>   pending;
    // Where each widget stands in `pending`, so that asking twice costs no search of the list
    // (a list view drops thousands of rows at once). Entries of widgets destroyed meanwhile
    // are told apart by their reference.
    std::unordered_map<const Widget*, size_t> pendingAt;
    std::unique_ptr<Clipboard>                clip;
    uint64_t                                  shortcutSerial = 0;
    int                                       depth          = 0;
};

}
