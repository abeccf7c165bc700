// The properties panel of a node layer refreshed on a delivery of the workers: the node
// delegate reads the compiled arguments of its graph (50 of them), finds that their types did
// not change and sets every editor to the effect's value. The reference is setting the same 50
// values on 50 FloatWidgets directly; x_floatwidgets is the refresh over that, per iteration.

#include "bench/pairedtimer.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/workspace.h"
#include "designer/materialbytecode.h"
#include "designer/nodegraph.h"
#include "designer/type.h"
#include "editors/paint/layerproperties.h"
#include "paint/nodeeffect.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/window.h"
#include "ui/widgets/floatwidget.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace Tempest;

constexpr uint32_t Arguments = 50;

struct Folder {
    std::filesystem::path path;
    Folder() {
      path = std::filesystem::temp_directory_path() / ("zorva-properties-bench-" + std::to_string(::getpid()));
      std::filesystem::create_directories(path / "nodes");
      std::ofstream(path / "p.rpro") << "{}";
      std::ofstream(path / "nodes" / "m.nmat");
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
};

void BM_NodeArgumentsRefresh(benchmark::State& state) {
  Folder      folder;
  ManualClock clock;
  Application app{&clock};
  Workspace   ws(folder.path / "p.rpro", nullptr);
  Window      window(400, 3000);

  const ProjectItem graph = ws.resolveReference("p:nodes/m.nmat");
  ItemContent       g;
  g.graph = ContentPtr<Designer::NodeGraph>::make();
  graph.storageRef().applyGraph(std::move(g), graph.storageRef().lastWriteTime());
  ItemContent r;
  r.bytecode = ContentPtr<Designer::MaterialBytecode>::make();
  for(uint32_t i = 0; i < Arguments; ++i) {
    auto& arg  = r.bytecode->arguments.emplace_back();
    arg.type   = &Designer::Types::vec1;
    arg.name   = "arg " + std::to_string(i);
    arg.uniqId = i + 1;
  }
  graph.storageRef().applyBytecode(std::move(r), graph.storageRef().revision());

  Paint::Layer layer;
  layer.name = "Nodes";
  layer.addEffect(std::make_unique<Paint::NodeMaterialEffect>(graph));
  auto* effect = static_cast<Paint::NodeMaterialEffect*>(layer.effects.front().get());

  auto& panel = window.addWidget(new LayerProperties());
  panel.setGeometry(0, 0, 400, 3000);
  panel.setEffect(&layer, effect);

  std::vector<FloatWidget*> plain;
  for(uint32_t i = 0; i < Arguments; ++i)
    plain.push_back(&window.addWidget(new FloatWidget("arg")));

  ZorvaBench::PairedTimer timer(state, "x_floatwidgets");
  int                     step = 0;
  for(auto _ : state) {
    // New values every delivery, so that every editor has work to do.
    const float base = float(step++ % 100) / 100.f;
    for(uint32_t i = 0; i < Arguments; ++i)
      effect->setArgument(i + 1, Variant(base + float(i) * 1e-3f));
    timer.run(
        [&] {
          for(uint32_t i = 0; i < Arguments; ++i)
            plain[i]->setValue(base + float(i) * 1e-3f);
        },
        [&] { panel.currentDelegate()->contentDelivered(); });
  }
  state.counters["rows"] = double(panel.rowsCount());
}
BENCHMARK(BM_NodeArgumentsRefresh);

}
