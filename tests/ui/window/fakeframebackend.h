#pragma once

#include "platform/core/clock.h"
#include "platform/gfx/swapchain.h"
#include "platform/ui/window.h"
#include "ui/window/frameloop.h"

#include <string>
#include <vector>

// Records the GPU steps the loop asks for, with the clock's time of each present.
struct FakeBackend : FrameBackend {
    Tempest::ManualClock&    clock;
    std::vector<std::string> steps;
    std::vector<uint64_t>    presentTicks;
    int                      fenceWaits = 0;
    int                      paints     = 0;
    int                      throwsLeft = 0;
    bool                     images     = true;
    uint32_t                 nextImage  = 0;

    explicit FakeBackend(Tempest::ManualClock& clock) : clock(clock) {}

    void waitFence(uint32_t slot) override {
      ++fenceWaits;
      steps.push_back("fence " + std::to_string(slot));
    }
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
    void drawAndPresent(uint32_t slot, uint32_t image) override {
      presentTicks.push_back(clock.nowMs());
      steps.push_back("present " + std::to_string(slot) + " " + std::to_string(image));
    }
    void waitIdle() override { steps.push_back("waitIdle"); }
    void resetSwapchain() override { steps.push_back("reset"); }
    bool hasImages() const override { return images; }
};
