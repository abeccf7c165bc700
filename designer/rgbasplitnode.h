#pragma once

#include "app/foundation/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Takes one colour apart into its four channels, one output each. An image item stands in
// for the source while the input is not connected.
// "R", "G", "B", "A": the split's outputs and the merge's inputs.
PortSpan rgbaChannelPorts();

class RgbaSplitNode : public Node {
  public:
    ProjectItem source;

    std::string title() const override { return "RGBA Split"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    NodeKind    kind() const override { return NodeKind::RgbaSplit; }
    ValueId     emitOutput(Builder& b, CompiledNode& self, size_t i) const override;
};

}
