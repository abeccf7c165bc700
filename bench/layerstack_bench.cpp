// The layer panel of the paint-mesh editor over 50 to 3,200 layers nested three folders deep,
// every folder expanded: rebuilding its rows (walking the tree and making every row with its
// eye and folder buttons, miniatures, name field, blend editor and effect list), against the
// same list view making as many plain labels, and the cost of a row as the rows grow.
#include "editors/paint/layerstackeditor.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/textureset.h"
#include "pairedtimer.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/label.h"
#include "platform/ui/listview.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
  l.name      = name;
  auto f      = std::make_unique<Paint::FolderEffect>();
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

// The panel and a list view of plain labels with as many rows.
struct Lists {
    explicit Lists(int count) : set(nestedSet(count)) {
      panel.setGeometry(0, 0, 400, 800);
      panel.setTextureSet(&set, 0);
      labels.setGeometry(0, 0, 400, 800);
      std::vector<std::string> names;
      for(size_t i = 0; i < panel.rows().size(); ++i)
        names.push_back("Fill " + std::to_string(i));
      labels.setDelegate(new Labels(names));
    }

    double rows() const { return double(panel.rows().size()); }

    // Each rebuild's rows taken out are destroyed at the next loop turn, which is timed with it.
    void rebuildLabels() {
      labels.invalidateView();
      Tempest::Application::processEvents();
    }
    void rebuildPanel() {
      panel.rebuildRows();
      Tempest::Application::processEvents();
    }

    Paint::TextureSet set;
    LayerStackEditor  panel;
    Tempest::ListView labels;
};

template <class F>
double seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The panel's rebuild against the same list view making as many labels (`x_labels`), and the
// cost of one row at this count against one row at 50 layers, both rebuilt in the same
// iteration, for the labels (`row_x50_labels`) and for the panel (`row_x50_panel`).
void BM_RebuildRows(benchmark::State& state) {
  Lists small(50), large(int(state.range(0)));

  std::vector<double> panelRatio, labelRow, panelRow, labelUs, panelUs;
  for(auto _ : state) {
    const double labels50 = seconds([&] { small.rebuildLabels(); }) / small.rows();
    const double panel50  = seconds([&] { small.rebuildPanel(); }) / small.rows();
    const double labels   = seconds([&] { large.rebuildLabels(); }) / large.rows();
    const double panel    = seconds([&] { large.rebuildPanel(); }) / large.rows();
    panelRatio.push_back(panel / labels);
    labelRow.push_back(labels / labels50);
    panelRow.push_back(panel / panel50);
    labelUs.push_back(labels * 1e6);
    panelUs.push_back(panel * 1e6);
  }
  state.counters["rows"]           = large.rows();
  state.counters["x_labels"]       = ZorvaBench::median(panelRatio);
  state.counters["row_x50_labels"] = ZorvaBench::median(labelRow);
  state.counters["row_x50_panel"]  = ZorvaBench::median(panelRow);
  state.counters["labels_us_row"]  = ZorvaBench::median(labelUs);
  state.counters["panel_us_row"]   = ZorvaBench::median(panelUs);
  state.counters["load1"]          = ZorvaBench::loadAverage();
}
BENCHMARK(BM_RebuildRows)->Arg(50)->Arg(200)->Arg(800)->Arg(3200)->Unit(benchmark::kMillisecond);

}
