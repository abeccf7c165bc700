// Painting a node graph of 300 nodes, 600 links and 20 frames into the display list (the view's
// whole paint, grid and caption included, recorded as widget tests record it: a painter over a
// vector image and an atlas without a device), at zoom 1.0 and at the largest zoom (1.1^10,
// about 2.59). The reference, in the same iteration, records 300 plain rectangles; x_rects is the
// graph's paint over it. zoom_churn paints once per zoom step while the zoom walks up and down
// and reports the glyphs the cache rasterises per zoom change (titles are drawn at the zoomed
// size) with the graph's paint time over the 300 rectangles.

#include "bench/gfxbench.h"
#include "bench/pairedtimer.h"
#include "bench/programheap.h"

#include "designer/fontnodemetrics.h"
#include "designer/nodegraph.h"
#include "editors/nodes/nodeview.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/ui/painter.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/window.h"
#include "ui/widgets/uistyle.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace Tempest;
using Designer::NodeKind;

constexpr int Width = 1600, Height = 900;
constexpr int Nodes = 300, Links = 600, Frames = 20;

// Kinds with a thumbnail, compact ones and ones with a title bar, in turn.
constexpr NodeKind Kinds[] = {NodeKind::Perlin, NodeKind::Add, NodeKind::Levels, NodeKind::Vec4, NodeKind::PbrOut};

std::unique_ptr<Designer::NodeGraph> makeGraph() {
  auto g = std::make_unique<Designer::NodeGraph>();
  g->nodes.clear();
  for(int i = 0; i < Nodes; ++i) {
    auto n = Designer::Node::createByKind(Kinds[i % std::size(Kinds)]);
    n->x   = (i % 20) * 160 - 1600;
    n->y   = (i / 20) * 180 - 1300;
    g->addNode(std::move(n));
  }
  for(int i = 0; g->connections.size() < size_t(Links); ++i) {
    const size_t         from = size_t(i * 7) % Nodes, to = size_t(i * 13 + 1) % Nodes;
    Designer::Connection c;
    c.producer = from;
    c.consumer = to;
    c.consSlot = size_t(i) % 2;
    g->connections.push_back(c);
  }
  for(int i = 0; i < Frames; ++i) {
    Designer::Frame f;
    f.name = "Frame " + std::to_string(i);
    f.x = (i % 5) * 640 - 1620, f.y = (i / 5) * 720 - 1320, f.w = 620, f.h = 680;
    g->frames.push_back(f);
  }
  return g;
}

struct Scene {
    Application                          app;
    std::unique_ptr<Resources>           res;
    std::unique_ptr<FontNodeMetrics>     metrics;
    std::unique_ptr<Designer::NodeGraph> graph = makeGraph();
    Window                               window{Width, Height};
    NodeView*                            view = nullptr;

    Scene() {
      Resources::Setup setup;
      setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
      setup.environmentPath = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
      res                   = std::make_unique<Resources>(ZorvaBench::device(), setup);
      Application::setStyle(new UiStyle());
      Application::setFont(res->font);
      metrics = std::make_unique<FontNodeMetrics>(res->font);
      Designer::NodeMetrics::install(metrics.get());
      view = &window.addWidget(new NodeView());
      view->setGeometry(0, 0, Width, Height);
      view->setGraph(graph.get(), nullptr);
    }
    ~Scene() {
      window.removeAllWidgets();
      Designer::NodeMetrics::install(nullptr);
    }

    // 300 plain rectangles recorded as the graph's nodes would be, without anything inside.
    static void paintRects(TextureAtlas& atlas) {
      VectorImage image(Width, Height);
      Painter     p(image, atlas);
      p.setBrush(Brush(Color(0.08f, 0.08f, 0.08f, 1.f)));
      for(int i = 0; i < Nodes; ++i)
        p.drawRect((i % 20) * 80, (i / 20) * 60, 70, 50);
      benchmark::DoNotOptimize(image.commands().data());
    }

    void paintGraph(TextureAtlas& atlas) {
      VectorImage image;
      window.dispatchPaintEvent(image, atlas);
      benchmark::DoNotOptimize(image.commands().data());
    }
};

void graphPaint(benchmark::State& st) {
  Scene        scene;
  TextureAtlas atlas;
  scene.view->zoomAt(int32_t(st.range(0)), Point(Width / 2, Height / 2));
  scene.paintGraph(atlas); // glyphs cached once, as after the first frame
  ZorvaBench::PairedTimer timer(st, "x_rects");
  for(auto _ : st)
    timer.run([&] { Scene::paintRects(atlas); }, [&] { scene.paintGraph(atlas); });
  st.counters["zoom"] = scene.view->zoom();
}
BENCHMARK(graphPaint)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void zoomChurn(benchmark::State& st) {
  Scene                   scene;
  TextureAtlas            atlas;
  int                     step = 0, dir = 1;
  size_t                  added = 0, changes = 0;
  ZorvaBench::PairedTimer timer(st, "x_rects");
  for(auto _ : st) {
    step += dir;
    if(step == 10 || step == -10)
      dir = -dir;
    scene.view->zoomAt(step, Point(Width / 2, Height / 2));
    const size_t before = atlas.glyphCount();
    timer.run([&] { Scene::paintRects(atlas); }, [&] { scene.paintGraph(atlas); });
    // A cache that was dropped and refilled counts what it holds now.
    added += atlas.glyphCount() >= before ? atlas.glyphCount() - before : atlas.glyphCount();
    ++changes;
  }
  st.counters["glyphs_per_change"] = double(added) / double(changes);
  st.counters["glyph_kib"]         = double(atlas.glyphBytes()) / 1024.0;
}
BENCHMARK(zoomChurn)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

}
