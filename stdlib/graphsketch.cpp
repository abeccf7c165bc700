/*
 * Adds arguments, nodes and connections to a NodeGraph that the sketch owns until finish gives it
 * away. Pins point at nodes inside that graph, so they are of use only while it lives. A
 * connection the graph refuses throws std::logic_error.
 */
#include "stdlib/graphsketch.h"

#include "designer/funcargnode.h"
#include "designer/mathopnode.h"
#include "designer/vecnode.h"

#include <stdexcept>

namespace StdLib {

namespace {
// Argument ids start here and count up in argument order.
constexpr uint32_t FirstArgumentId = 1;
}

GraphSketch::GraphSketch() : graph(std::make_unique<Designer::NodeGraph>()) { graph->nodes.clear(); }

void GraphSketch::place(Designer::Node& n, int column, int row) {
  n.x = column * ColumnWidth;
  n.y = row * RowHeight;
}

void GraphSketch::setClamp(Designer::MathOpNode& n, bool clamped) { n.clamp = clamped ? 1 : 0; }

GraphSketch::Pin GraphSketch::argument(const Designer::Type& type, std::string name, const Variant& defaultValue,
                                       int row, const Vec4& min, const Vec4& max, std::vector<std::string> enumItems) {
  Designer::Argument a;
  a.type         = &type;
  a.name         = std::move(name);
  // With two arguments already present, the third gets id 3. Reordering the calls therefore
  // changes the ids.
  a.uniqId       = FirstArgumentId + uint32_t(graph->arguments.size());
  a.defaultValue = defaultValue;
  a.min          = min;
  a.max          = max;
  a.enumItems    = std::move(enumItems);
  graph->arguments.push_back(std::move(a));

  auto& node = add<Designer::FuncArgNode>(0, row);
  // The argument was pushed just above, so it is the last one.
  node.index = graph->arguments.size() - 1;
  return {&node, 0};
}

GraphSketch::Pin GraphSketch::constant(float v, int column, int row) {
  auto& n = add<Designer::Vec1Node>(column, row);
  n.value = Vec4{v, v, v, v};
  return {&n, 0};
}

void GraphSketch::connect(Pin from, const Designer::Node& to, size_t input) {
  // A fresh argument node has no output type until it is bound.
  graph->refresh();
  if(!graph->addConnection(from.node, from.slot, &to, input))
    throw std::logic_error("graph sketch: no such port");
}

std::unique_ptr<Designer::NodeGraph> GraphSketch::finish() {
  graph->refresh();
  // The member is null from here on, so the sketch can take no further calls.
  return std::move(graph);
}

}
