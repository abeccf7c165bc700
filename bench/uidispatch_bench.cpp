// Pointer-move dispatch in a window of 2,000 widgets, as every move over a busy window (the asset
// browser, the layer list) is searched through the tree. The reference is a plain loop testing the
// pointer against 2,000 rectangles; the counter x_rect_loop is dispatch time over reference time,
// both measured in the same run. Two shapes: 40 panels of 49 rows, and 2,000 rows side by side in
// the window, where every move tests every row.

#include "bench/pairedtimer.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace Tempest;

constexpr int Panels = 40;
constexpr int Rows   = 49; // 40 panels of 49 rows: 2,000 widgets with the panels and the window

// A row that takes the hover, like a button or a list row.
class Row : public Widget {
  protected:
    void mouseMoveEvent(MouseEvent&) override {}
};

struct Tree {
    ManualClock clock;
    Application app{&clock};
    Window      window{1920, 1080};

    // flat: 2,000 rows directly in the window, so no panel prunes the search.
    explicit Tree(bool flat) {
      if(flat) {
        window.setLayout(nullptr);
        for(int p = 0; p < Panels; ++p)
          for(int r = 0; r < Rows + 1; ++r)
            window.addWidget(new Row()).setGeometry(p * 48, r * 22, 48, 22);
        return;
      }
      window.setLayout(Horizontal);
      window.setMargins(0);
      window.setSpacing(0);
      for(int p = 0; p < Panels; ++p) {
        Widget& panel = window.addWidget(new Widget());
        panel.setMargins(0);
        panel.setSpacing(0);
        panel.setLayout(Vertical);
        for(int r = 0; r < Rows; ++r)
          panel.addWidget(new Row());
      }
    }
};

std::vector<Point> pointerPath() {
  std::vector<Point> path;
  for(int i = 0; i < 1024; ++i)
    path.push_back({(i * 37) % 1920, (i * 53) % 1080});
  return path;
}

std::vector<Rect> flatRects() {
  std::vector<Rect> rects;
  for(int p = 0; p < Panels; ++p)
    for(int r = 0; r < Rows + 1; ++r)
      rects.push_back({p * 48, r * 22, 48, 22});
  return rects;
}

// The index of the last rectangle containing p: what a hit search over a flat list finds.
int lastHit(const std::vector<Rect>& rects, const Point& p) {
  int hit = -1;
  for(size_t i = 0; i < rects.size(); ++i)
    if(rects[i].contains(p.x, p.y))
      hit = int(i);
  return hit;
}

void pointerMoveDispatch(benchmark::State& state, bool flat) {
  Tree       tree(flat);
  const auto path  = pointerPath();
  const auto rects = flatRects();
  size_t     i     = 0;
  for(auto _ : state) {
    const Point& p = path[i++ & 1023];
    tree.window.mouseMove(p.x, p.y);
  }

  // The reference, timed in this run for the same number of moves.
  const auto t0 = std::chrono::steady_clock::now();
  for(int64_t k = 0; k < int64_t(state.iterations()); ++k)
    benchmark::DoNotOptimize(lastHit(rects, path[size_t(k) & 1023]));
  const double reference = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  const auto t1 = std::chrono::steady_clock::now();
  for(int64_t k = 0; k < int64_t(state.iterations()); ++k) {
    const Point& p = path[size_t(k) & 1023];
    tree.window.mouseMove(p.x, p.y);
  }
  const double dispatch         = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  state.counters["x_rect_loop"] = dispatch / reference;
  state.counters["load1"]       = ZorvaBench::loadAverage();
  state.counters["widgets"]     = double(Panels * (Rows + 1) + 1);
}

void BM_PointerMoveDispatch2000(benchmark::State& state) { pointerMoveDispatch(state, false); }
BENCHMARK(BM_PointerMoveDispatch2000);

void BM_PointerMoveDispatch2000Flat(benchmark::State& state) { pointerMoveDispatch(state, true); }
BENCHMARK(BM_PointerMoveDispatch2000Flat);

void BM_RectLoop2000(benchmark::State& state) {
  const auto path  = pointerPath();
  const auto rects = flatRects();
  size_t     i     = 0;
  for(auto _ : state)
    benchmark::DoNotOptimize(lastHit(rects, path[i++ & 1023]));
}
BENCHMARK(BM_RectLoop2000);

}
