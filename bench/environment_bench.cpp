// What the environment costs at start-up and per environment item: loadEnvironment at three
// sizes against one copyTexture of the same size, and the whole Resources construction against
// the GPU context alone (the difference is the default environment and the BRDF table).

#include "bench/gfxbench.h"
#include "bench/programheap.h"
#include "gpu/environment.h"
#include "gpu/gpuexec.h"
#include "gpu/rendertargetpool.h"
#include "gpu/resources.h"

#include <cmath>
#include <string>

using namespace Tempest;

namespace {

// A sky gradient with one bright spot.
Pixmap sky(uint32_t w, uint32_t h) {
  Pixmap pm(w, h, Pixmap::Format::RGB32F);
  auto*  px = static_cast<float*>(pm.data());
  for(uint32_t y = 0; y < h; ++y)
    for(uint32_t x = 0; x < w; ++x) {
      float*      p = px + (size_t(y) * w + x) * 3;
      const float t = float(y) / float(h);
      p[0]          = 0.2f + 0.6f * t;
      p[1]          = 0.4f + 0.4f * t;
      p[2]          = 0.9f - 0.3f * t;
      if(std::abs(float(x) - 0.6f * w) < 3 && std::abs(float(y) - 0.3f * h) < 3)
        p[0] = p[1] = p[2] = 50.f;
    }
  return pm;
}

struct Context {
    RenderTargetPool pool;
    GpuContext       ctx{ZorvaBench::device()};
};

Context& context() {
  static Context c;
  return c;
}

void loadEnvironmentVsCopy(benchmark::State& st) {
  auto&          c = context();
  const uint32_t w = uint32_t(st.range(0)), h = w / 2;
  const Pixmap   image = sky(w, h);

  // The reference, in each iteration: one copy of the uploaded image into a target of its size.
  const Texture2d source = ZorvaBench::device().texture(image, true);
  GpuExec         exec(c.ctx);
  RenderTarget    target(ZorvaBench::device(), TextureFormat::RGBA32F, w, h);

  ZorvaBench::PairedTimer timer(st, "x_copyTexture");
  for(auto _ : st) {
    timer.run([&] { exec.copyTexture(target, source); },
              [&] {
                Environment env = loadEnvironment(c.ctx, image);
                benchmark::DoNotOptimize(env.lightDirection);
              });
  }
}
BENCHMARK(loadEnvironmentVsCopy)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3);

void resourcesVsContext(benchmark::State& st) {
  context();
  Device&          dev = ZorvaBench::device();
  Resources::Setup setup;
  setup.environmentPath = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
  setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  ZorvaBench::PairedTimer timer(st, "x_gpuContext");
  for(auto _ : st) {
    timer.run([&] { GpuContext ctx(dev); },
              [&] {
                Resources res(dev, setup);
                benchmark::DoNotOptimize(&res);
              });
  }
}
BENCHMARK(resourcesVsContext)->Unit(benchmark::kMillisecond)->Iterations(3);

}
