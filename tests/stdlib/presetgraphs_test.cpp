// The installed graphs of the standard library: each loads cleanly, compiles with the
// arguments its callers pass, and ends in the output node of its file kind.

#include "compiler/nodegraphcompiler.h"
#include "designer/nodegraph.h"
#include "platform/core/file.h"
#include "platform/core/log.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using Designer::NodeKind;

namespace {

using StdLibTest::Installed;

struct GraphCase {
  const char*              path;
  NodeKind                 output;
  std::vector<std::string> arguments;
};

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
    LogLines() {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode, const char* msg) { lines.emplace_back(msg); });
    }
    ~LogLines() { Tempest::Log::setOutputCallback({}); }
    std::vector<std::string> lines;
};

}

TEST(StdLibGraphs, EachLoadsCleanlyAndCompilesWithItsArguments) {
  for(const GraphCase& c : Graphs) {
    SCOPED_TRACE(c.path);
    LogLines log;
    Tempest::RFile file(Installed / c.path);
    Designer::NodeGraph graph(file);
    EXPECT_FALSE(graph.unreadable);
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

TEST(StdLibGraphs, BlendSelectsItsModeWithoutBranches) {
  Tempest::RFile      file(Installed / "nodes/blend.nmat");
  Designer::NodeGraph graph(file);
  for(const auto& n : graph.nodes)
    EXPECT_NE(n->kind(), NodeKind::Cond) << "a branch keeps the graph from running as one fragment pass";
}
