#pragma once

#include "platform/core/signal.h"

#include <cstddef>
#include <cstdint>

class ProjectItem;

// The four background workers (loader, baker, compiler, painter) as the document side drives
// them: items post loads and rebuilds, the workspace has finished results delivered into the
// items on the UI thread and stops the threads before it goes. The worker threads and their
// jobs belong to the background-jobs library, which implements this interface; the workspace
// owns the implementation.
//
// The workspace stops polling while nothing arrives, so an implementation must announce every
// finished result with resultReady() (see there); a result that is not announced waits for
// the workspace's slow idle poll, up to a second.
class BackgroundWorkers {
  public:
    enum Worker : uint8_t {
      Loader   = 0,
      Baker    = 1,
      Compiler = 2,
      Painter  = 3,
    };
    static constexpr size_t WorkerCount = 4;

    BackgroundWorkers()                                    = default;
    BackgroundWorkers(const BackgroundWorkers&)            = delete;
    BackgroundWorkers& operator=(const BackgroundWorkers&) = delete;
    // Implementations stop their threads (stop()) before members go away.
    virtual ~BackgroundWorkers() = default;

    // Any thread. Each queues at most one request per item; a request for an item that is
    // already queued is dropped.
    // Reads the item's file when its document is missing or stale (AssetLoader).
    virtual void postLoad(const ProjectItem& item) = 0;
    // Compiles the item's node graph into bytecode (CompillerWorker).
    virtual void postCompile(const ProjectItem& item) = 0;
    // Renders the item's node material on the preview mesh (PaintWorker).
    virtual void postMaterial(const ProjectItem& item) = 0;

    // UI thread: applies one worker's finished results to their items and returns how many
    // were applied. The loader, the compiler and the painter then fire their delivered
    // signal when that number is not 0.
    virtual size_t deliverResults(Worker w) = 0;
    // deliverResults, also counted in the worker's delivery counter (for waits on jobs).
    virtual size_t deliver(Worker w) = 0;
    // Sets the worker's stop flag, wakes its thread and joins it; nothing when already stopped.
    virtual void stop(Worker w) = 0;

    // Indexed by Worker; the baker's is never fired.
    Tempest::Signal<void()> delivered[WorkerCount];

  protected:
    // Any thread, usually the worker's own: call it after every result has been queued, once
    // a deliverResults starting now would apply it (after releasing the result mutex is fine).
    // It wakes the workspace's poll, which then delivers within a turn of the event loop.
    // Cheap: one flag and, when the poll is parked, one event posted to the loop.
    static void resultReady();
};
