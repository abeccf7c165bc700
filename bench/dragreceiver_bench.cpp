// The receiver search of one drag move over a window of 2,000 widgets, against one traversal of
// the same tree (a visit of every widget, as a repaint or a layout pass costs). The counter
// x_traversal is search time over traversal time, both timed in the same iteration. Two shapes:
// a dock of 40 panels of 49 rows where only the panels take drops, and the worst case where
// every row is a receiver that refuses, so the search asks each row under the pointer and its
// panel.

#include "bench/pairedtimer.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/window.h"
#include "ui/widgets/dragdrop.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Tempest;

constexpr int Panels = 40;
constexpr int Rows   = 49; // 40 panels of 49 rows: 2,000 widgets with the panels and the window

class Panel : public Widget, public DropReciver {
  public:
    void dragOver(DropOverEvent& e) override { e.accept(); }
};

class RefusingRow : public Widget, public DropReciver {
  public:
    void dragOver(DropOverEvent& e) override { e.ignore(); }
};

struct Tree {
    ManualClock clock;
    Application app{&clock};
    Window      window{1920, 1080};
    Widget      dragged;

    explicit Tree(bool rowsAsk) {
      window.setLayout(Horizontal);
      window.setMargins(0);
      window.setSpacing(0);
      for(int p = 0; p < Panels; ++p) {
        Widget& panel = window.addWidget(new Panel());
        panel.setMargins(0);
        panel.setSpacing(0);
        panel.setLayout(Vertical);
        for(int r = 0; r < Rows; ++r)
          panel.addWidget(rowsAsk ? static_cast<Widget*>(new RefusingRow()) : new Widget());
      }
    }
};

size_t visitAll(const Widget& w) {
  size_t n = 1;
  for(size_t i = 0; i < w.widgetsCount(); ++i)
    n += visitAll(w.widget(i));
  return n;
}

void receiverSearch(benchmark::State& state, bool rowsAsk) {
  Tree                    tree(rowsAsk);
  ZorvaBench::PairedTimer timer(state, "x_traversal");
  std::vector<Point>      path;
  for(int i = 0; i < 1024; ++i)
    path.push_back({(i * 37) % 1920, (i * 53) % 1080});
  size_t i = 0;
  for(auto _ : state) {
    const Point p = path[i++ & 1023];
    timer.run([&] { benchmark::DoNotOptimize(visitAll(tree.window)); },
              [&] {
                DropOverEvent e(&tree.dragged, p);
                benchmark::DoNotOptimize(DragDrop::findReceiver(tree.window, p, e));
              });
  }
  state.counters["widgets"] = double(visitAll(tree.window));
}

void BM_DragReceiverSearch2000(benchmark::State& state) { receiverSearch(state, false); }
BENCHMARK(BM_DragReceiverSearch2000);

void BM_DragReceiverSearch2000RowsRefuse(benchmark::State& state) { receiverSearch(state, true); }
BENCHMARK(BM_DragReceiverSearch2000RowsRefuse);

}
