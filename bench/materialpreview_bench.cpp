// One property edit in a node material of 50 nodes (25 Perlin noises summed by 24 additions
// into the albedo), from the edit in the material node editor to its preview shown in the
// editor's 3D view, against the same edit made in the document and its preview job alone
// (post, compile, evaluation, delivery): `x_job` is the editor's own cost on top of the job.
// The real workers, workspace and standard library run on the software driver.

#include "bench/pairedtimer.h"
#include "bench/programheap.h"

#include "app/foundation/itemstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "designer/node.h"
#include "designer/nodegraph.h"
#include "editors/nodes/materialnodeeditor.h"
#include "editors/nodes/nodeeditor.h"
#include "gpu/rendertargetpool.h"
#include "gpu/resources.h"
#include "jobs/backgroundworkerset.h"
#include "jobs/paintworker.h"
#include "platform/core/application.h"
#include "platform/core/file.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"
#include "platform/ui/window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace Designer;

constexpr size_t Noises = 25;

void writeGraph(const std::filesystem::path& file) {
  NodeGraph g;
  // Small targets keep the software driver's share from hiding the editor's.
  g.setExportSize(256, 256);
  g.nodes.clear();
  g.connections.clear();
  const Node*              out = g.nodes[g.addNode(Node::createByKind(NodeKind::PbrOut))].get();
  std::vector<const Node*> noises;
  for(size_t i = 0; i < Noises; ++i) {
    auto n = Node::createByKind(NodeKind::Perlin);
    n->x   = -400;
    n->y   = int32_t(i) * 130;
    noises.push_back(g.nodes[g.addNode(std::move(n))].get());
  }
  const Node* sum = noises[0];
  for(size_t i = 1; i < Noises; ++i) {
    auto add      = Node::createByKind(NodeKind::Add);
    add->x        = -200;
    add->y        = int32_t(i) * 130;
    const Node* a = g.nodes[g.addNode(std::move(add))].get();
    g.addConnection(sum, 0, a, 0);
    g.addConnection(noises[i], 0, a, 1);
    sum = a;
  }
  g.addConnection(sum, 0, out, 0);
  if(g.nodes.size() != 50)
    throw std::logic_error("the benchmark graph must have 50 nodes");
  Tempest::WFile f(file);
  g.save(f);
}

// Calls the workspace's poll until done holds (at most a minute).
template <class Done>
bool pump(Workspace& ws, Done&& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while(!done()) {
    if(std::chrono::steady_clock::now() > end)
      return false;
    ws.poll();
    usleep(100);
  }
  return true;
}

void editToPreview(benchmark::State& st) {
  Tempest::VulkanApi   api;
  Tempest::Device      device(api);
  Tempest::Application app;
  RenderTargetPool     pool;
  Resources::Setup     setup;
  setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  setup.environmentPath = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
  // The software driver's tessellator can stall on the shader ball's dense patches.
  setup.noTessellation = true;
  Resources res(device, setup);

  const auto dir = std::filesystem::temp_directory_path() / ("zorva-preview-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "nodes");
  std::ofstream(dir / "p.rpro") << "{}";
  writeGraph(dir / "nodes/m.nmat");
  Settings  settings(dir / "settings.json");
  Workspace ws(std::filesystem::path(ZORVA_BIN_DIR) / "stdlib/std.rpro", std::make_unique<BackgroundWorkerSet>(res));
  if(!ws.openProject(dir / "p.rpro")) {
    st.SkipWithError("the project did not open");
    return;
  }
  const ProjectItem item = ws.resolveReference("p:nodes/m.nmat");

  Tempest::Window     window(1200, 800);
  MaterialNodeEditor* editor = &window.addWidget(new MaterialNodeEditor());
  editor->setGeometry(0, 0, 800, 600);
  for(uint8_t kind : {4, 5, 6})
    window.addWidget(editor->createTool(kind).release()).setGeometry(800, 0, 300, 200);
  editor->requestContent(item);
  if(!pump(ws, [&] { return editor->open(item); })) {
    st.SkipWithError("the graph did not load");
    return;
  }
  MaterialNodeEditor::ResultView& view = *editor->resultView(0);
  if(!pump(ws, [&] { return view.shownJob() != nullptr && BaseWorker::Job::isDone(editor->pendingJob()); })) {
    st.SkipWithError("the first preview did not arrive");
    return;
  }
  Node* noise = editor->graph()->nodes[1].get();

  float                   scale = 1.f;
  ZorvaBench::PairedTimer timer(st, "x_job");
  for(auto _ : st) {
    timer.run(
        [&] {
          scale += 1.f;
          item.visit<NodeGraph>([&](NodeGraph&) { noise->setProperty(0, Variant(scale)); }, ProjectItem::Write);
          auto job = PaintWorker::postMaterial(item, nullptr);
          pump(ws, [&] { return BaseWorker::Job::isDone(job); });
          ws.poll();
        },
        [&] {
          scale += 1.f;
          const auto before = view.shownJob();
          editor->nodeEditor().setNodeProperty(noise, Variant(scale), 0, true);
          pump(ws, [&] { return view.shownJob() != before; });
        });
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}

BENCHMARK(editToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
