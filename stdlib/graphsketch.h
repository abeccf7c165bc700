#pragma once

#include "designer/argument.h"
#include "designer/nodegraph.h"
#include "designer/type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Designer {
class MathOpNode;
}

namespace StdLib {

// Builds a node graph in code the way a person would lay it out in the node editor: nodes
// are placed on a grid of columns (inputs on the left, the output on the right) and rows,
// and wired output to input. Argument ids are fixed by their order, so that the same sketch
// always gives the same file.
class GraphSketch {
  public:
    // An output port of a node already in the graph.
    struct Pin {
        const Designer::Node* node = nullptr;
        size_t                slot = 0;
    };

    // The graph starts with nothing in it; `output` adds its result node.
    GraphSketch();

    // Adds the graph argument and a node reading it at (column 0, row).
    Pin argument(const Designer::Type& type, std::string name, const Variant& defaultValue, int row,
                 const Vec4& min = {0, 0, 0, 0}, const Vec4& max = {1, 1, 1, 1},
                 std::vector<std::string> enumItems = {});

    template <class T>
    T& add(int column, int row) {
      auto node = std::make_unique<T>();
      T&   ref  = *node;
      place(ref, column, row);
      graph->addNode(std::move(node));
      return ref;
    }

    Pin constant(float v, int column, int row);
    // A two-operand maths node (add, sub, mul, diff, ...) fed by a and b; `clamped` keeps its
    // result in 0..1, which intermediate terms of a formula must not do.
    template <class T>
    Pin math(Pin a, Pin b, int column, int row, bool clamped = false) {
      T& n = add<T>(column, row);
      setClamp(n, clamped);
      connect(a, n, 0);
      connect(b, n, 1);
      return {&n, 0};
    }
    template <class T>
    Pin unary(Pin a, int column, int row, bool clamped = false) {
      T& n = add<T>(column, row);
      setClamp(n, clamped);
      connect(a, n, 0);
      return {&n, 0};
    }
    template <class T>
    Pin compare(Pin a, Pin b, int column, int row) {
      T& n = add<T>(column, row);
      connect(a, n, 0);
      connect(b, n, 1);
      return {&n, 0};
    }

    void connect(Pin from, const Designer::Node& to, size_t input);

    // The result node of the graph's kind ("pbr_out", "msk_out" or "return") at `column`, fed
    // at its first input.
    template <class T>
    T& output(Pin value, int column, int row = 0) {
      T& n = add<T>(column, row);
      connect(value, n, 0);
      return n;
    }

    // Binds every argument node and re-binds the connections by port id, then hands the
    // graph over; the sketch is empty afterwards.
    std::unique_ptr<Designer::NodeGraph> finish();

    // Wide and tall enough for a node box with four ports and its preview.
    static constexpr int ColumnWidth = 200;
    static constexpr int RowHeight   = 160;

  private:
    static void place(Designer::Node& n, int column, int row);
    static void setClamp(Designer::MathOpNode& n, bool clamped);

    std::unique_ptr<Designer::NodeGraph> graph;
};

}
