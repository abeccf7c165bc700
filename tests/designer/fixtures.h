#pragma once

#include "app/projectitem.h"
#include "tests/app/itemfixture.h"
#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/node.h"
#include "designer/nodemetrics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DesignerTest {

// Row height 26 (pixel size 18 + 8); every character 7 units wide.
class FixedMetrics final : public Designer::NodeMetrics {
  public:
    float fontPixelSize() const override { return 18.f; }
    int   textWidth(std::string_view text) const override { return int(text.size()) * 7; }
};

// Installs the fixed metrics for the lifetime of a test.
class WithMetrics : public ::testing::Test {
  protected:
    void SetUp() override { Designer::NodeMetrics::install(&metrics); }
    void TearDown() override { Designer::NodeMetrics::install(nullptr); }
    FixedMetrics metrics;
};

using ItemFixture::makeItem;

// Compiler records over hand-made nodes: what the graph compiler builds from a graph.
class Records {
  public:
    template<class T>
    T& add() {
      nodes.push_back(std::make_unique<T>());
      records.push_back(std::make_unique<Designer::CompiledNode>(nodes.back().get()));
      records.back()->inputs.resize(nodes.back()->inputs().size());
      return static_cast<T&>(*nodes.back());
    }

    Designer::CompiledNode& rec(const Designer::Node& n) {
      for(size_t i = 0; i < nodes.size(); ++i)
        if(nodes[i].get() == &n)
          return *records[i];
      throw std::logic_error("not a node of this fixture");
    }

    void connect(const Designer::Node& producer, size_t outSlot, const Designer::Node& consumer, size_t inSlot) {
      auto& in = rec(consumer);
      if(in.inputs.size() <= inSlot)
        in.inputs.resize(inSlot + 1);
      in.inputs[inSlot].producer            = &rec(producer);
      in.inputs[inSlot].connection.prodSlot = outSlot;
      in.inputs[inSlot].connection.consSlot = inSlot;
    }

    Designer::ValueId emit(Designer::MaterialBytecode::Builder& b, const Designer::Node& n, size_t slot = 0) {
      return Designer::CompiledNode::emit(b, rec(n), slot);
    }

    std::vector<std::unique_ptr<Designer::Node>>         nodes;
    std::vector<std::unique_ptr<Designer::CompiledNode>> records;
};

inline Designer::ValueId vid(uint8_t cls, uint16_t reg) {
  Designer::ValueId v;
  v.valueClass = cls;
  v.reg        = reg;
  return v;
}

}
