// One MeshView frame at 1280 x 720 of a sphere of 50k triangles under the default environment,
// as a multiple of the frame with the sharp sky on a device without tessellation, measured in
// the same iteration: on a device that tessellates, the sphere undisplaced (x_flat: it must draw
// flat as well) and displaced by a texture set (x_tess), and the blurred sky (x_blur, x_tess_blur).
// The pipelines of both devices cannot live side by side (Resources is a singleton), so every
// iteration builds the resources for each, outside the timed frames.

#include "gfxbench.h"

#include "gpu/channelset.h"
#include "gpu/rendertargetpool.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "ui/widgets/meshview.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1280, Height = 720;

Resources::Setup setup(bool tessellation) {
  Resources::Setup s;
  s.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  s.environmentPath = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
  s.noTessellation  = !tessellation;
  return s;
}

// Records, submits and waits for one frame that renders the view.
double frameSeconds(MeshView& view) {
  auto& dev = ZorvaBench::device();
  auto  cmd = dev.commandBuffer();
  auto  f   = dev.fence();
  view.invalidate();
  const auto t0 = std::chrono::steady_clock::now();
  {
    auto enc = cmd.startEncoding(dev);
    View3d::renderDirtyViews(enc, 0);
  }
  dev.submit(cmd, f);
  f.wait();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The sharp and the blurred frame with the pipelines of one kind, after a frame to warm up; the
// sphere shows `sets` (null: the fallbacks).
std::pair<double, double> frames(bool tessellation, const Mesh& mesh, const Scene3d::TextureSets* sets = nullptr) {
  Resources res(ZorvaBench::device(), setup(tessellation));
  MeshView  view;
  view.resize(Width, Height);
  view.setMesh(&mesh);
  view.setTextureSets(sets);
  view.setBlurSky(false);
  frameSeconds(view);
  const double sharp = frameSeconds(view);
  view.setBlurSky(true);
  frameSeconds(view);
  const double blurred = frameSeconds(view);
  return {sharp, blurred};
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void meshViewFrame(benchmark::State& st) {
  Tempest::Application app;
  RenderTargetPool     pool;
  Mesh                 mesh = ZorvaTest::makeMesh(ZorvaBench::device(), {ZorvaTest::sphere(1.f, 125, 200)});
  // One texture set whose displacement channel is white: the sphere moves outwards.
  auto&      dev = ZorvaBench::device();
  ChannelSet displacing(1, PixelFormat());
  {
    RenderTarget white(dev, Tempest::TextureFormat::RGBA8, 4, 4);
    auto         cmd = dev.commandBuffer();
    {
      auto enc = cmd.startEncoding(dev);
      enc.setFramebuffer({Tempest::ColorTarget(white.attachment(), Tempest::ClearColor{1, 1, 1, 1})});
      enc.setFramebuffer({});
    }
    auto f = dev.fence();
    dev.submit(cmd, f);
    f.wait();
    displacing[0].set(TextureChannel::Displacement, std::move(white));
  }
  const Scene3d::TextureSets sets{&displacing};
  std::vector<double>        flat, tess, blur, tessBlur, refMs;
  for(auto _ : st) {
    const auto [plain, plainBlurred]      = frames(false, mesh);
    const double undisplaced              = frames(true, mesh).first;
    const auto [tessellated, tessBlurred] = frames(true, mesh, &sets);
    flat.push_back(undisplaced / plain);
    tess.push_back(tessellated / plain);
    blur.push_back(plainBlurred / plain);
    tessBlur.push_back(tessBlurred / plain);
    refMs.push_back(plain * 1e3);
  }
  st.counters["triangles"]   = double(mesh.chunks[0].drawIndices.size() / 3);
  st.counters["x_flat"]      = median(flat);
  st.counters["x_tess"]      = median(tess);
  st.counters["x_blur"]      = median(blur);
  st.counters["x_tess_blur"] = median(tessBlur);
  st.counters["ref_ms"]      = median(refMs);
  st.counters["load1"]       = ZorvaBench::loadAverage();
}

}

BENCHMARK(meshViewFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
