// The layer panel of the paint-mesh editor over 200 layers nested three folders deep, every
// folder expanded: rebuilding its rows (walking the tree and making every row with its eye
// and folder buttons, miniatures, name field, blend editor and effect list), against the same
// list view making 200 plain labels.
#include "editors/paint/layerstackeditor.h"
#include "pairedtimer.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/textureset.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/label.h"
#include "platform/ui/listview.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

Tempest::ManualClock clock;
Tempest::Application app{&clock};

Paint::Layer fill(const std::string& name) {
  Paint::Layer l;
  l.name = name;
  l.addEffect(std::make_unique<Paint::FillEffect>());
  return l;
}

Paint::Layer folder(const std::string& name, std::vector<Paint::Layer> children) {
  Paint::Layer l;
  l.name = name;
  auto f = std::make_unique<Paint::FolderEffect>();
  f->children = std::move(children);
  l.addEffect(std::move(f));
  return l;
}

// Groups of a folder in a folder in a folder holding fills, until `count` layers in all.
Paint::TextureSet nestedSet(int count) {
  Paint::TextureSet set;
  set.tileSizes.resize(1);
  constexpr int PerGroup = 20; // three folders and 17 fills
  for(int g = 0; g * PerGroup < count; ++g) {
    std::vector<Paint::Layer> fills;
    for(int i = 0; i < PerGroup - 3; ++i)
      fills.push_back(fill("Fill " + std::to_string(g * PerGroup + i)));
    std::vector<Paint::Layer> inner;
    inner.push_back(folder("Inner", std::move(fills)));
    std::vector<Paint::Layer> middle;
    middle.push_back(folder("Middle", std::move(inner)));
    set.layers.push_back(folder("Group " + std::to_string(g), std::move(middle)));
  }
  return set;
}

// One label per row.
class Labels : public Tempest::ListDelegate {
  public:
    explicit Labels(std::vector<std::string> names) : names(std::move(names)) {}
    size_t           size() const override { return names.size(); }
    Tempest::Widget* createView(size_t position) override { return new Tempest::Label(names[position]); }

  private:
    std::vector<std::string> names;
};

void BM_RebuildRows(benchmark::State& state) {
  const int         count = int(state.range(0));
  Paint::TextureSet set   = nestedSet(count);
  LayerStackEditor  panel;
  panel.setGeometry(0, 0, 400, 800);
  panel.setTextureSet(&set, 0);

  Tempest::ListView labels;
  labels.setGeometry(0, 0, 400, 800);
  std::vector<std::string> names;
  for(int i = 0; i < count; ++i)
    names.push_back("Fill " + std::to_string(i));
  labels.setDelegate(new Labels(names));

  ZorvaBench::PairedTimer timer(state, "x_labels");
  for(auto _ : state)
    timer.run(
        [&] {
          labels.invalidateView();
          // The rows taken out are destroyed at the next loop turn.
          Tempest::Application::processEvents();
        },
        [&] {
          panel.rebuildRows();
          Tempest::Application::processEvents();
        });
  state.counters["rows"] = double(panel.rows().size());
}
BENCHMARK(BM_RebuildRows)->Arg(200)->Unit(benchmark::kMillisecond);

}
