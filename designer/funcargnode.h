#pragma once

#include "designer/node.h"

#include <cstdint>

namespace Designer {

// Reads one argument of the graph it sits in. Bound by position until its first refresh
// and by the argument's identifier afterwards, so that it follows its argument when the
// list is reordered; once its argument is deleted it reads zero and shows "<invalid>".
class FuncArgNode : public Node {
  public:
    static constexpr uint64_t Unbound = uint64_t(-1);

    FuncArgNode();
    explicit FuncArgNode(uint64_t index);

    uint64_t index       = 0; // position of the bound argument, Unbound when not found
    uint32_t argId       = 0; // uniqId of the bound argument; 0 while bound by position
    uint8_t  valid       = 0; // dimension of the argument's type; 0 when unbound
    char     caption[64] = {};
    PortDesc output;

    std::string title() const override { return caption; }
    PortSpan    outputs() const override { return PortSpan(&output, 1); }
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    NodeKind    kind() const override { return NodeKind::Argument; }
    Size        size() const override;
    ValueId     emit(Builder& b, CompiledNode& self) const override;
    bool        refresh(NodeGraph& graph) override;
};

}
