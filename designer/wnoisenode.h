/*
 * Declares a Node subclass with kind 38 and one float of state, overriding the ports, the indexed
 * property access, JSON saving and loading, and the step that emits it into a compiled graph.
 */
#pragma once

#include "designer/node.h"

namespace Designer {

// White noise. Its one value answers for every property index.
class WNoiseNode : public Node {
  public:
    float disorder = 0;

    std::string title() const override { return "White noise"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 38; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
