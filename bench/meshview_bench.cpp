// One MeshView frame at 1280 x 720 of a sphere of 50k triangles under the default environment,
// as a multiple of the frame with the sharp sky on a device without tessellation, measured in
// the same iteration: on a device that tessellates, the sphere undisplaced (x_flat: it must draw
// flat as well) and displaced by a texture set (x_tess), and the blurred sky (x_blur, x_tess_blur);
// then ten wheel steps closer, where most of the sphere lies beside the view, displaced through an
// 8-bit channel (x_tess_zoomed: the patches out of reach of the view are dropped) and through a
// float channel, which bounds nothing and so keeps every patch (x_tess_zoomed_float), and
// undisplaced (x_flat_zoomed: what shading the whole view costs without tessellation).
// The pipelines of both devices cannot live side by side (Resources is a singleton), so every
// iteration builds the resources for each, outside the timed frames.
//
// meshFrame: one frame at 800 x 600, the 3D canvas's size in the window, with meshes of growing
// size, as a multiple of the frame with no mesh (the sky alone), measured in the same iteration:
// the standard library's sphere (960 triangles, x_sphere) and a generated torus knot of 131,072
// triangles with texture coordinates (x_knot). Each shows a texture set as the composition
// delivers one that nothing displaces: every channel one texel, the displacement at its rest
// value, so the frame draws without tessellating. The goals: the knot within 3x, the sphere
// within 1.5x. And the knot showing its set as the paint worker composes it at 2048² after one
// stroke of the default brush across its UV layout (x_knot_stroked): every channel a whole
// image, the displacement the rest level the brush paints, which the composition measures as
// one value, so that this frame too draws without tessellating (`stroked_tessellates`: 0).
// What measuring that displacement costs: one reduction of the 2048² image, read back, against
// the whole composition that made it (`x_compose`).

#include "bench/generatedmeshes.h"
#include "bench/programheap.h"
#include "gfxbench.h"

#include "app/foundation/itemstorage.h"
#include "gpu/channelset.h"
#include "gpu/rendertargetpool.h"
#include "gpu/resources.h"
#include "jobs/paintworker.h"
#include "jobs/solidcolors.h"
#include "paint/brushexec.h"
#include "paint/brushsettings.h"
#include "paint/layer.h"
#include "paint/meshmaps.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "stdlib/previewmeshes.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "ui/widgets/meshview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1280, Height = 720;
constexpr int CanvasWidth = 800, CanvasHeight = 600;

Resources::Setup setup(bool tessellation = true) {
  Resources::Setup s;
  s.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  s.environmentPath = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
  s.noTessellation  = !tessellation;
  return s;
}

// The view with the camera moved closer, as wheel steps do.
class ZoomableView : public MeshView {
  public:
    void zoomBy(float factor) {
      scene.setZoom(scene.zoom() * factor);
      invalidate();
    }
};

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
// sphere shows `sets` (null: the fallbacks), zoomed by `zoom` from the fitted camera.
std::pair<double, double> frames(bool tessellation, const Mesh& mesh, const Scene3d::TextureSets* sets = nullptr,
                                 float zoom = 1) {
  Resources    res(ZorvaBench::device(), setup(tessellation));
  ZoomableView view;
  view.resize(Width, Height);
  view.setMesh(&mesh);
  view.zoomBy(zoom);
  view.setTextureSets(sets);
  view.setBlurSky(false);
  frameSeconds(view);
  const double sharp = frameSeconds(view);
  view.setBlurSky(true);
  frameSeconds(view);
  const double blurred = frameSeconds(view);
  return {sharp, blurred};
}

// A texture set whose displacement channel is white in `format`: the sphere moves outwards.
ChannelSet displacingSet(Tempest::TextureFormat format) {
  auto&        dev = ZorvaBench::device();
  ChannelSet   set(1, PixelFormat());
  RenderTarget white(dev, format, 4, 4);
  auto         cmd = dev.commandBuffer();
  {
    auto enc = cmd.startEncoding(dev);
    enc.setFramebuffer({Tempest::ColorTarget(white.attachment(), Tempest::ClearColor{1, 1, 1, 1})});
    enc.setFramebuffer({});
  }
  auto f = dev.fence();
  dev.submit(cmd, f);
  f.wait();
  set[0].set(TextureChannel::Displacement, std::move(white));
  return set;
}

// A set of one texel per channel: a mid-grey albedo, the flat normal, the displacement at rest.
ChannelSet composedSet() {
  auto&                      dev = ZorvaBench::device();
  ChannelSet                 set(1, PixelFormat());
  const std::array<float, 4> colours[TextureChannel::Count] = {
      {0.6f, 0.5f, 0.4f, 1}, {0.5f, 0.5f, 1, 1}, {0, 0, 0, 1},
      {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1},       {128.f / 255, 128.f / 255, 128.f / 255, 1},
      {0, 0, 0, 1},
  };
  auto cmd = dev.commandBuffer();
  for(uint8_t c = 0; c < TextureChannel::Count; ++c)
    set[0].set(c, RenderTarget(dev, Tempest::TextureFormat::RGBA8, 1, 1));
  {
    auto enc = cmd.startEncoding(dev);
    for(uint8_t c = 0; c < TextureChannel::Count; ++c) {
      const auto& v = colours[c];
      enc.setFramebuffer({Tempest::ColorTarget(set[0][c].attachment(), Tempest::ClearColor{v[0], v[1], v[2], v[3]})});
    }
    enc.setFramebuffer({});
  }
  auto f = dev.fence();
  dev.submit(cmd, f);
  f.wait();
  return set;
}

// The knot's one texture set at 2048², with one painted layer, composed by the paint worker
// after a stroke of the default brush across the middle of the UV layout; `measureRatio`
// receives the time of measuring its displacement against that of the composition.
ChannelSet strokedComposition(const Resources& res, Mesh&& mesh, double& measureRatio) {
  createSolidColors(res.device, res.attachmentFormats);
  Paint::PaintMesh doc(std::move(mesh));
  auto&            set = doc.textureSets.at(0);
  set.format.width = set.format.height = 2048;
  set.layers.clear();
  set.layers.emplace_back().addEffect(std::make_unique<Paint::PaintMaterialEffect>(set.tileSizes.size()));

  GpuExec                   exec(res);
  BrushExec                 brush(res);
  std::vector<RenderTarget> strokes;
  Paint::Stroke             stroke;
  stroke.uvSpace  = 1;
  stroke.unit     = 1.f / 2048;
  stroke.spacing  = 1;
  stroke.size     = 40;
  stroke.hardness = 0.5f;
  stroke.points   = {Vec3{0.2f, 0.5f, 0}, Vec3{0.5f, 0.45f, 0}, Vec3{0.8f, 0.5f, 0}};
  for(size_t t = 0; t < set.tileSizes.size(); ++t) {
    strokes.push_back(exec.makeCleared({2048, 2048}));
    brush.exec(strokes.back().attachment(), doc.mesh, stroke, t, {}, 0);
  }
  const Paint::EffectAddress  at{0, 0, 0, 0};
  const auto&                 effect = static_cast<const Paint::PaintMaterialEffect&>(*doc.effectAt(at));
  PaintWorker                 worker(res, std::function<void()>{}, MaterialExec::BakeRequest{});
  PaintWorker::StrokeOverride over = PaintWorker::blendMaterialStroke(exec, effect, BrushSettings{}, strokes);
  auto                        item = std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, "knot.dmat");
  Paint::MeshMaps             maps;
  std::vector<ChannelSet>     sets;
  sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
  const auto t0 = std::chrono::steady_clock::now();
  if(worker.composeLayers(doc, maps, item, sets, nullptr, over, at, PaintWorker::ComposeDilation, true) !=
     PaintWorker::Done)
    throw std::runtime_error("the stroked knot did not compose");
  const auto t1 = std::chrono::steady_clock::now();
  exec.redRange(sets[0][0][TextureChannel::Displacement].texture());
  const auto t2 = std::chrono::steady_clock::now();
  measureRatio  = std::chrono::duration<double>(t2 - t1).count() / std::chrono::duration<double>(t1 - t0).count();
  destroySolidColors();
  return std::move(sets[0]);
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void meshViewFrame(benchmark::State& st) {
  Tempest::Application app;
  RenderTargetPool     pool;
  Mesh                 mesh = ZorvaTest::makeMesh(ZorvaBench::device(), {ZorvaTest::sphere(1.f, 125, 200)});
  // Ten wheel steps in.
  const float                ZoomedIn   = std::pow(1.1f, 10.f);
  const ChannelSet           displacing = displacingSet(Tempest::TextureFormat::RGBA8);
  const ChannelSet           unbounded  = displacingSet(Tempest::TextureFormat::RGBA16F);
  const Scene3d::TextureSets sets{&displacing}, floatSets{&unbounded};
  std::vector<double>        flat, tess, blur, tessBlur, zoomed, zoomedFloat, zoomedFlat, refMs;
  for(auto _ : st) {
    const auto [plain, plainBlurred]      = frames(false, mesh);
    const double undisplaced              = frames(true, mesh).first;
    const auto [tessellated, tessBlurred] = frames(true, mesh, &sets);
    const double close                    = frames(true, mesh, &sets, ZoomedIn).first;
    const double closeFloat               = frames(true, mesh, &floatSets, ZoomedIn).first;
    const double closeFlat                = frames(true, mesh, nullptr, ZoomedIn).first;
    flat.push_back(undisplaced / plain);
    tess.push_back(tessellated / plain);
    blur.push_back(plainBlurred / plain);
    tessBlur.push_back(tessBlurred / plain);
    zoomed.push_back(close / plain);
    zoomedFloat.push_back(closeFloat / plain);
    zoomedFlat.push_back(closeFlat / plain);
    refMs.push_back(plain * 1e3);
  }
  st.counters["triangles"]           = double(mesh.chunks[0].drawIndices.size() / 3);
  st.counters["x_flat"]              = median(flat);
  st.counters["x_tess"]              = median(tess);
  st.counters["x_blur"]              = median(blur);
  st.counters["x_tess_blur"]         = median(tessBlur);
  st.counters["x_tess_zoomed"]       = median(zoomed);
  st.counters["x_tess_zoomed_float"] = median(zoomedFloat);
  st.counters["x_flat_zoomed"]       = median(zoomedFlat);
  st.counters["ref_ms"]              = median(refMs);
  st.counters["load1"]               = ZorvaBench::loadAverage();
}

void meshFrame(benchmark::State& st) {
  Tempest::Application app;
  RenderTargetPool     pool;
  Resources            res(ZorvaBench::device(), setup());
  Mesh                 sphere = StdLib::sphereMesh();
  sphere.uploadBuffers(ZorvaBench::device());
  const Mesh                 knot = ZorvaTest::makeMesh(ZorvaBench::device(), {ZorvaBench::meshGoalKnot()});
  const ChannelSet           set  = composedSet();
  const Scene3d::TextureSets sets{&set};
  double                     measureRatio = 0;
  const ChannelSet           stroked =
      strokedComposition(res, ZorvaTest::makeMesh(ZorvaBench::device(), {ZorvaBench::meshGoalKnot()}), measureRatio);
  const Scene3d::TextureSets strokedSets{&stroked};

  MeshView view;
  view.resize(CanvasWidth, CanvasHeight);
  view.setBlurSky(false);
  view.setTextureSets(&sets);
  // The view fits its camera to each mesh; the frame of each is the second after it is set.
  const auto frameOf = [&](const Mesh* mesh) {
    if(mesh != nullptr)
      view.setMesh(mesh);
    else
      view.clearMesh();
    frameSeconds(view);
    return frameSeconds(view);
  };
  std::vector<double> xSphere, xKnot, xStroked, refMs;
  bool                strokedTessellates = false;
  for(auto _ : st) {
    const double none = frameOf(nullptr);
    xSphere.push_back(frameOf(&sphere) / none);
    xKnot.push_back(frameOf(&knot) / none);
    view.setTextureSets(&strokedSets);
    xStroked.push_back(frameOf(&knot) / none);
    strokedTessellates = strokedTessellates || view.sceneState().tessellates(0, 0, 0);
    view.setTextureSets(&sets);
    refMs.push_back(none * 1e3);
  }
  st.counters["x_knot_stroked"]      = median(xStroked);
  st.counters["x_compose"]           = measureRatio;
  st.counters["stroked_tessellates"] = strokedTessellates ? 1 : 0;
  st.counters["knot_triangles"]      = double(knot.chunks[0].drawIndices.size() / 3);
  st.counters["sphere_triangles"]    = double(sphere.chunks[0].drawIndices.size() / 3);
  st.counters["x_sphere"]            = median(xSphere);
  st.counters["x_knot"]              = median(xKnot);
  st.counters["ref_ms"]              = median(refMs);
  st.counters["load1"]               = ZorvaBench::loadAverage();
}

}

BENCHMARK(meshViewFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(meshFrame)->Unit(benchmark::kMillisecond)->Iterations(9);
