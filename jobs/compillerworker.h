#pragma once

#include "app/foundation/projectitem.h"
#include "jobs/baseworker.h"
#include "jobs/callcycles.h"
#include "platform/core/signal.h"

#include <functional>
#include <memory>
#include <vector>

namespace Tempest {
class Device;
}

// The worker that compiles node graphs into bytecode when a visit finds the bytecode missing
// or stale. After the UI thread has installed new bytecode, it makes the graphs that use the
// recompiled one stale, so that their next visit compiles them in turn.
class CompillerWorker : public BaseWorker {
  public:
    class CompillerJob : public BaseWorker::Job {
      public:
        CompillerJob(std::shared_ptr<ItemStorage> item, Tempest::Device* device, CallCycles& cycles);
        void run(Result& result) override;
        bool isSameTarget(const Job& other) const override;

      private:
        std::shared_ptr<ItemStorage> item;
        Tempest::Device*             device;
        CallCycles&                  cycles;
    };

    // With a device, programs that fit one fragment pass also get their render pipeline; the
    // device must outlive the worker.
    CompillerWorker(Tempest::Device* device, std::function<void()> resultReady);
    ~CompillerWorker() override;

    // Any thread: queues a compile of the item on the compiler instance and returns the job,
    // or the one already queued for that item; null without a compiler.
    static std::shared_ptr<Job> post(const std::shared_ptr<ItemStorage>& item);
    // The compiler instance's delivery generation; 0 without one.
    static uint32_t generation();

    // UI thread (the workspace's poll only): the base delivery, then every delivered graph
    // makes the loaded graphs that use it stale, loses its cached results and has the loaded
    // paint meshes that use it composed again. Emits changed when anything was delivered.
    int64_t deliverResults() override;

    Tempest::Signal<void()> changed;

  protected:
    void onDelivered(const std::shared_ptr<ItemStorage>& item) override;

  private:
    void markUsersStale(const std::vector<ProjectItem>& graphs);
    // Forgets the graphs' cached results and queues a full compose of every loaded paint mesh
    // that uses any of them.
    void recomposeUsers(const std::vector<ProjectItem>& graphs);

    Tempest::Device* device;
    CallCycles       cycles;
    // Graphs delivered by the running deliverResults; UI thread only.
    std::vector<ProjectItem> dirty;
};
