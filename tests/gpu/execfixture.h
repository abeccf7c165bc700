#pragma once

// A device with the GPU context, a registered render-target pool and one pass runner.

#include "gpu/gpucontext.h"
#include "gpu/gpuexec.h"
#include "gpu/rendertargetpool.h"
#include "tests/platform/gfx/gpufixture.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace ZorvaTest {

class GpuExecTest : public GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      pool = std::make_unique<RenderTargetPool>();
      ctx  = std::make_unique<GpuContext>(dev());
      exec = std::make_unique<GpuExec>(*ctx);
    }
    void TearDown() override {
      exec.reset();
      ctx.reset();
      pool.reset();
      GpuTest::TearDown();
    }

    // The texels of a 32-bit float RGBA texture, four floats a pixel.
    std::vector<std::array<float, 4>> readRgba32f(const Tempest::Texture2d& t) {
      const auto                        bytes = dev().readTexels(t);
      std::vector<std::array<float, 4>> px(bytes.size() / 16);
      std::memcpy(px.data(), bytes.data(), px.size() * 16);
      return px;
    }

    Tempest::Texture2d rgba32f(uint32_t w, uint32_t h, const std::vector<std::array<float, 4>>& px) {
      return dev().texture(Tempest::TextureFormat::RGBA32F, w, h, px.data());
    }

    std::unique_ptr<RenderTargetPool> pool;
    std::unique_ptr<GpuContext>       ctx;
    std::unique_ptr<GpuExec>          exec;
};

}
