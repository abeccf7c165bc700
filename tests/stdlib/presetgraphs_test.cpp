// The installed graphs of the standard library: each loads cleanly, compiles with the
// arguments its callers pass, and ends in the output node of its file kind.

#include "compiler/nodegraphcompiler.h"
#include "designer/nodegraph.h"
#include "designer/nodemetrics.h"
#include "platform/core/file.h"
#include "platform/core/log.h"
#include "platform/image/pixmap.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using Designer::NodeKind;

namespace {

using StdLibTest::Installed;

// Checks the installed node graphs by loading and compiling them, without running any. A table
// names each expected graph with its result node and its arguments, and the first test compares
// the loaded and compiled graph with that entry while the log is captured. Another test searches
// the blend graph for branches. The last one takes its graphs from the installed folder instead of
// the table, tests their node boxes pair by pair and saves a picture of each layout. The log
// callback and the node metrics are set globally, so whatever installs one must also remove it
// before the object behind it is gone.
struct GraphCase {
    const char*              path;
    NodeKind                 output;
    std::vector<std::string> arguments;
};

// The argument names are compared as a whole list, so their order and number count as well as
// their spelling; an empty list means that the graph must take no arguments. The size of the table
// is also the least number of graphs the layout test accepts.
const GraphCase Graphs[] = {
    {"nodes/blur.nmat", NodeKind::PbrOut, {"src", "radius"}},
    {"nodes/blend.nmat", NodeKind::PbrOut, {"mode", "src", "dst", "opacity"}},
    {"nodes/crystal_1.nmat", NodeKind::PbrOut, {"scale", "disorder"}},
    {"nodes/gradient1.nmat", NodeKind::PbrOut, {"tiling", "rotation"}},
    {"nodes/gradient2.nmat", NodeKind::PbrOut, {"tiling", "rotation"}},
    {"nodes/checker.nmsk", NodeKind::MaskOut, {"tiling"}},
    {"nodes/histogram_scan.nmsk", NodeKind::MaskOut, {"src", "position", "contrast"}},
    {"nodes/histogram_range.nmsk", NodeKind::MaskOut, {"src", "range", "position"}},
    {"nodes/invert.nmsk", NodeKind::MaskOut, {"src"}},
    {"nodes/luminance.nmat", NodeKind::PbrOut, {"src"}},
    {"nodes/clamp.nfn", NodeKind::Return, {"src", "low", "high"}},
    {"masks/solid.nmsk", NodeKind::MaskOut, {"value"}},
    {"masks/map.nmsk", NodeKind::MaskOut, {"map"}},
    {"masks/perlin.nmsk", NodeKind::MaskOut, {"scale", "disorder"}},
    {"masks/simplex.nmsk", NodeKind::MaskOut, {"scale", "disorder"}},
    {"masks/pattern.nmsk", NodeKind::MaskOut, {"pattern", "tiling"}},
    {"masks/color_selection.nmsk", NodeKind::MaskOut, {"color", "tolerance"}},
    {"masks/clamp.nmsk", NodeKind::MaskOut, {"low", "high"}},
    {"masks/invert.nmsk", NodeKind::MaskOut, {}},
};

class LogLines {
  public:
    // The callback holds the address of this object, so a copied or moved LogLines would not
    // receive the lines itself.
    LogLines() {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode, const char* msg) { lines.emplace_back(msg); });
    }
    // Sets an empty callback, not the one that was there before, so two of these must not be
    // nested. Without it the log would go on writing to a destroyed vector.
    ~LogLines() { Tempest::Log::setOutputCallback({}); }
    std::vector<std::string> lines;
};

}

TEST(StdLibGraphs, EachLoadsCleanlyAndCompilesWithItsArguments) {
  for(const GraphCase& c : Graphs) {
    SCOPED_TRACE(c.path);
    // Declared before the file and the graph, so that it catches what is logged while they load.
    LogLines            log;
    Tempest::RFile      file(Installed / c.path);
    Designer::NodeGraph graph(file);
    EXPECT_FALSE(graph.unreadable);
    // Only this message fails the test; other log lines are let through.
    for(const std::string& line : log.lines)
      EXPECT_EQ(line.find("invalid argument type detected"), std::string::npos) << line;

    // Exactly one result node, of the kind the file's extension stands for.
    size_t outputs = 0;
    for(const auto& n : graph.nodes) {
      const NodeKind k = n->kind();
      if(k == NodeKind::PbrOut || k == NodeKind::MaskOut || k == NodeKind::Return) {
        EXPECT_EQ(k, c.output);
        ++outputs;
      }
    }
    // Counting catches what the kind check in the loop cannot: a graph with no result node, or
    // with two of the right kind.
    EXPECT_EQ(outputs, 1u);

    int32_t    status = -1;
    const auto bc     = Designer::NodeGraphCompiler::compile(graph, {16, 16, 8}, status);
    EXPECT_EQ(status, Designer::NodeGraphCompiler::Compiled);
    EXPECT_EQ(bc.resultKind, int16_t(c.output));
    std::vector<std::string> names;
    for(const auto& a : bc.arguments)
      names.push_back(a.name);
    EXPECT_EQ(names, c.arguments);
    // Called through function nodes, a preset's result is its channel 0.
    EXPECT_EQ(bc.channelsWritten[0], 1);
    for(size_t ch = 1; ch < bc.channelsWritten.size(); ++ch)
      EXPECT_EQ(bc.channelsWritten[ch], 0) << "channel " << ch;
  }
}

// Looks at the nodes as loaded, so nothing has to be compiled.
TEST(StdLibGraphs, BlendSelectsItsModeWithoutBranches) {
  Tempest::RFile      file(Installed / "nodes/blend.nmat");
  Designer::NodeGraph graph(file);
  for(const auto& n : graph.nodes)
    EXPECT_NE(n->kind(), NodeKind::Cond) << "a branch keeps the graph from running as one fragment pass";
}

namespace {

// A font on the large side: 18-pixel rows, every character 7 pixels wide.
class WideMetrics final : public Designer::NodeMetrics {
  public:
    float fontPixelSize() const override { return 18.f; }
    // Counts bytes, so "opacity" is 7 * 7 = 49 pixels wide, and a character of several UTF-8 bytes
    // counts once for each.
    int   textWidth(std::string_view text) const override { return int(text.size()) * 7; }
};

// The graph as the node editor would lay it out, a quarter of its size: boxes and wires.
void keepLayout(const Designer::NodeGraph& g, const std::string& name) {
  // The bounds start at the origin and only grow, so the origin is always inside the picture, and
  // a graph without nodes still gives a valid one of 20 x 20 pixels.
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for(const auto& n : g.nodes) {
    const auto r = n->rect();
    x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
  }
  // The 20 extra pixels are a margin of 10 on each side: bounds 200 units wide give 200 / 4 + 20 =
  // 70 pixels.
  const int       z = 4, w = (x1 - x0) / z + 20, h = (y1 - y0) / z + 20;
  Tempest::Pixmap p(uint32_t(w), uint32_t(h), Tempest::Pixmap::Format::RGBA);
  auto*           px  = static_cast<uint8_t*>(p.data());
  // Takes graph coordinates and does the shift, the scaling and the margin itself; points that
  // fall outside the picture are dropped, so callers need not clip.
  const auto      put = [&](int x, int y, uint8_t r, uint8_t gr, uint8_t b) {
    x = (x - x0) / z + 10, y = (y - y0) / z + 10;
    if(x < 0 || y < 0 || x >= w || y >= h)
      return;
    uint8_t* o = px + (size_t(y) * w + x) * 4;
    o[0] = r, o[1] = gr, o[2] = b, o[3] = 255;
  };
  for(int i = 0; i < w * h; ++i)
    px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = 40, px[i * 4 + 3] = 255;
  for(const auto& n : g.nodes) {
    const auto r = n->rect();
    for(int y = r.y; y < r.y + r.h; ++y)
      for(int x = r.x; x < r.x + r.w; ++x) {
        // The border is z units thick, about one pixel once scaled down. It is tested before the
        // title, so it also runs around the title bar.
        const bool edge  = x < r.x + z || y < r.y + z || x >= r.x + r.w - z || y >= r.y + r.h - z;
        const bool title = y < r.y + 22;
        edge ? put(x, y, 230, 230, 230) : title ? put(x, y, 90, 110, 160) : put(x, y, 70, 70, 76);
      }
  }
  // Wires come after all the boxes, so that they stay visible where they cross one.
  for(const auto& c : g.connections) {
    const auto& a  = *g.nodes[size_t(c.producer)];
    const auto& b  = *g.nodes[size_t(c.consumer)];
    const auto  ra = a.rect(), rb = b.rect();
    const auto  pa = a.outputPinRect(size_t(c.prodSlot)), pb = b.inputPinRect(size_t(c.consSlot));
    // Pin rectangles are relative to their node, hence the node's own corner is added.
    const int   ax = ra.x + pa.x + 5, ay = ra.y + pa.y + 5, bx = rb.x + pb.x + 5, by = rb.y + pb.y + 5;
    // As many steps as the longer axis has units, so that no step skips one; the added 1 keeps the
    // division below from being by zero when both ends coincide.
    const int   steps = std::max(std::abs(bx - ax), std::abs(by - ay)) + 1;
    for(int k = 0; k <= steps; ++k)
      put(ax + (bx - ax) * k / steps, ay + (by - ay) * k / steps, 240, 170, 40);
  }
  p.save(name);
}

// Every node graph the standard library installs, relative to its folder, in name order.
std::vector<std::filesystem::path> installedGraphs() {
  std::vector<std::filesystem::path> out;
  for(const auto& e : std::filesystem::recursive_directory_iterator(Installed)) {
    const auto ext = e.path().extension();
    if(e.is_regular_file() && (ext == ".nmat" || ext == ".nmsk" || ext == ".nfn"))
      out.push_back(e.path().lexically_relative(Installed));
  }
  // Directory iteration has no specified order; sorting gives each run the same sequence.
  std::sort(out.begin(), out.end());
  return out;
}

}

TEST(StdLibGraphs, NodeBoxesDoNotOverlap) {
  WideMetrics metrics;
  // Installed before any graph is loaded, so that the boxes are measured with this font from the
  // start.
  Designer::NodeMetrics::install(&metrics);
  const auto graphs = installedGraphs();
  EXPECT_GE(graphs.size(), std::size(Graphs)) << "the installed folder holds at least the graphs named above";
  for(const auto& path : graphs) {
    SCOPED_TRACE(path.string());
    Tempest::RFile      file(Installed / path);
    Designer::NodeGraph graph(file);
    EXPECT_FALSE(graph.unreadable);
    // Starting k at i + 1 visits each pair once and never compares a node with itself.
    for(size_t i = 0; i < graph.nodes.size(); ++i)
      for(size_t k = i + 1; k < graph.nodes.size(); ++k) {
        const auto a = graph.nodes[i]->rect(), b = graph.nodes[k]->rect();
        // Boxes that only touch count as apart: one ending at x = 100 and another starting at 100
        // pass, while a start at 99 needs them to be separate vertically.
        const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        EXPECT_TRUE(apart) << graph.nodes[i]->title() << " and " << graph.nodes[k]->title();
      }
    // The folder is part of the name because stems repeat: nodes/clamp.nfn and masks/clamp.nmsk
    // would otherwise write the same picture.
    keepLayout(graph, "stdlib_layout_" + path.parent_path().string() + "_" + path.stem().string() + ".png");
  }
  // metrics is a local, so it must be uninstalled before the test returns. The checks above are
  // EXPECTs, which carry on after a failure; an ASSERT would return early and skip this line.
  Designer::NodeMetrics::install(nullptr);
}
