#pragma once

#include "paint/commands.h"
#include "platform/core/timer.h"
#include "platform/gfx/texture2d.h"
#include "platform/image/pixmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Paint {
class PaintMesh;
}

// The edits of a paint-mesh document made while another thread reads it: a composition holds the
// document for a whole job, and the window must not wait for it. Each edit goes in at once when
// the document is free; otherwise it is kept, in order, behind the ones before it, and they all
// go in as soon as the document is free: at the next push, or on a retry every RetryMs (the job
// that holds the document may deliver nothing that would bring a push).
class HeldEdits {
  public:
    // One edit, as it came: a command for the undo stack, an undo or redo step, the close of the
    // open step, a change that is no step, an action of a panel, or a new brush image.
    struct Entry {
        enum Kind : uint8_t { Push, Undo, Redo, CloseStep, Edit, Action, AddImage };
        Kind                                   kind = Push;
        std::unique_ptr<Paint::Command>        command;
        bool                                   barrier = false;
        std::function<void(Paint::PaintMesh&)> edit;
        std::function<void()>                  action;
        // AddImage: the brush image, its texture and the id it was promised.
        Tempest::Pixmap    image;
        Tempest::Texture2d texture;
        uint32_t           imageId = 0;
    };

    // What the edits are applied through.
    struct Host {
        // Runs `write` in a write visit of the document, waiting for it with `wait`; answers
        // ProjectItem::Visited, Busy or NothingToVisit (no document: what is held is dropped).
        std::function<int32_t(const std::function<void(Paint::PaintMesh&)>& write, bool wait)> visit;
        // Applies one entry; true when the entries after it wait for another visit (the follow-ups
        // of an action see the document as it left it).
        std::function<bool(Entry& entry, Paint::PaintMesh& doc)> apply;
        // After every visit that was not refused, also when an entry failed.
        std::function<void()> applied;
        // While true, nothing goes in unless pushed with `wait` (a job of the editor's own, a
        // save or new sizes, works on the document).
        std::function<bool()> blocked;
        // A retry put the last of them in.
        std::function<void()> drained;
    };

    static constexpr uint64_t RetryMs = 100;

    explicit HeldEdits(Host host);
    HeldEdits(const HeldEdits&)            = delete;
    HeldEdits& operator=(const HeldEdits&) = delete;

    // Keeps the entry behind the others and pushes them; whatever stays is retried.
    void hold(Entry&& entry);
    // Keeps the entry behind the others without pushing (a close of the open step changes no
    // document).
    void append(Entry&& entry);
    // Keeps the entry in front of the others, to go in first, and has them retried.
    void holdFirst(Entry&& entry);
    // Applies the entries in order; with `wait`, waits for the document when another thread
    // holds it. False while some are still held back. An entry that throws is gone, the ones
    // after it stay, and the exception goes on.
    bool push(bool wait);
    // Has the entries tried again every RetryMs until they are in.
    void retryLater();
    // A retry now: pushes, and once everything is in, stops retrying and tells `drained`. A
    // failed entry is logged; the ones after it are tried again.
    void retry();
    void clear() { held.clear(); }

    bool                      empty() const { return held.empty(); }
    const std::vector<Entry>& entries() const { return held; }
    bool                      isRetrying() const { return timer.isRunning(); }

  private:
    // One visit: the entries up to the first that makes the others wait.
    bool pushOneVisit(bool wait);

    Host               host;
    std::vector<Entry> held;
    Tempest::Timer     timer;
};
