#pragma once

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "app/foundation/projectitem.h"
#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/node.h"
#include "designer/nodemetrics.h"
#include "platform/core/iodevice.h"
#include "tests/app/itemfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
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
    void         SetUp() override { Designer::NodeMetrics::install(&metrics); }
    void         TearDown() override { Designer::NodeMetrics::install(nullptr); }
    FixedMetrics metrics;
};

using ItemFixture::makeItem;

// Compiler records over hand-made nodes: what the graph compiler builds from a graph.
class Records {
  public:
    template <class T>
    T& add() {
      return static_cast<T&>(adopt(std::make_unique<T>()));
    }

    // A node made elsewhere, by kind id or by copying.
    Designer::Node& adopt(std::unique_ptr<Designer::Node> node) {
      nodes.push_back(std::move(node));
      records.push_back(std::make_unique<Designer::CompiledNode>(nodes.back().get()));
      records.back()->inputs.resize(nodes.back()->inputs().size());
      return *nodes.back();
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

// Short names for the value classes in tables of expected code.
constexpr Designer::ValueClass In  = Designer::ValueClass::Input;
constexpr Designer::ValueClass Vec = Designer::ValueClass::Vector;
constexpr Designer::ValueClass Tex = Designer::ValueClass::Texture;
constexpr Designer::ValueClass Col = Designer::ValueClass::ColorTexture;

inline Designer::ValueId vid(Designer::ValueClass cls, uint16_t reg) {
  Designer::ValueId v;
  v.valueClass = cls;
  v.reg        = reg;
  return v;
}

inline const Vec4 Zero = {0, 0, 0, 0};

// A bytecode with its builder, and the records of the nodes a test emits into it.
class EmissionFixture : public ::testing::Test {
  protected:
    Designer::MaterialBytecode          bc;
    Designer::MaterialBytecode::Builder b{bc};
    Records                             r;
};

// The JSON object a node saves.
inline std::string saveNode(const Designer::Node& n) {
  std::vector<uint8_t> out;
  {
    Tempest::MemWriter dev(out);
    JsonWriter         w(dev);
    n.save(w);
  }
  return std::string(out.begin(), out.end());
}

// The node a JSON object describes, created from its "type".
inline std::unique_ptr<Designer::Node> loadNode(std::string_view json) {
  const JsonNode doc(json);
  auto           n = Designer::Node::create(doc["type"].toString());
  if(n != nullptr)
    n->load(doc);
  return n;
}

}
