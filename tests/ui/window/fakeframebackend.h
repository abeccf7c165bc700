#pragma once

#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/gfx/swapchain.h"
#include "platform/ui/window.h"
#include "ui/window/frameloop.h"

#include <string>
#include <vector>

// Records the GPU steps the loop asks for, with the clock's time of each present. `busy` stands
// for frames the GPU has not finished, `deferPresents` for presentations that have to wait;
// `wakes` records the wake-ups asked for ("frames", "idle <timeout>"), which finish() gives.
struct FakeBackend : FrameBackend {
    Tempest::ManualClock&    clock;
    std::vector<std::string> steps;
    std::vector<uint64_t>    presentTicks;
    std::vector<std::string> wakes;
    int                      paints        = 0;
    int                      spareReleases = 0;
    int                      throwsLeft    = 0;
    bool                     images        = true;
    bool                     busy          = false;
    bool                     deferPresents = false;
    bool                     pending       = false;
    uint32_t                 nextImage     = 0;

    explicit FakeBackend(Tempest::ManualClock& clock) : clock(clock) {}

    bool framesDone() override { return !busy; }
    // A presentation that has to wait means other work in the queue.
    bool     gpuIdle() override { return !busy && !deferPresents; }
    uint32_t acquireImage() override {
      if(throwsLeft > 0) {
        --throwsLeft;
        throw Tempest::SwapchainSuboptimal();
      }
      return nextImage++ % 3;
    }
    void paintTree(Tempest::Window& window) override {
      ++paints;
      window.takeRepaintRequest();
      steps.push_back("paint");
    }
    bool drawAndPresent(uint32_t slot, uint32_t image) override {
      const std::string frame = std::to_string(slot) + " " + std::to_string(image);
      if(deferPresents) {
        pending = true;
        steps.push_back("deferred " + frame);
        return false;
      }
      presentTicks.push_back(clock.nowMs());
      steps.push_back("present " + frame);
      return true;
    }
    bool presentPending() const override { return pending; }
    bool finishPresent(bool evenIfBusy) override {
      if(deferPresents && !evenIfBusy)
        return false;
      pending = false;
      presentTicks.push_back(clock.nowMs());
      steps.push_back(evenIfBusy ? "finish overdue" : "finish");
      return true;
    }
    void wakeWhenFramesDone() override { wakes.push_back("frames"); }
    void wakeWhenGpuIdle(uint64_t timeoutMs) override {
      wakes.push_back(timeoutMs == NoTimeout ? "idle" : "idle " + std::to_string(timeoutMs));
    }
    // The GPU finishes everything and wakes the loop, as the real backend's waiting thread does.
    void finish() {
      busy          = false;
      deferPresents = false;
      Tempest::Application::wake();
    }
    void releaseSpareMemory() override { ++spareReleases; }
    void resetSwapchain() override {
      pending = false;
      steps.push_back("reset");
    }
    bool hasImages() const override { return images; }
};
