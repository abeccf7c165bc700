#pragma once

// A frame backend for main windows painted by a test's own renderer: the window's frame loop
// never runs, every frame counts as done at once.

#include "platform/ui/window.h"
#include "ui/window/frameloop.h"

#include <cstdint>

namespace ZorvaTest {

struct NoFrames : FrameBackend {
    bool     framesDone() override { return true; }
    uint32_t acquireImage() override { return 0; }
    void     paintTree(Tempest::Window&) override {}
    bool     drawAndPresent(uint32_t, uint32_t) override { return true; }
    bool     presentPending() const override { return false; }
    bool     finishPresent(bool) override { return true; }
    bool     gpuIdle() override { return true; }
    void     wakeWhenFramesDone() override {}
    void     wakeWhenGpuIdle(uint64_t) override {}
    void     releaseSpareMemory() override {}
    void     resetSwapchain() override {}
    bool     hasImages() const override { return true; }
};

}
