/*
 * Declares a node that handles its property access and file storage itself instead of through a
 * field table.
 */
#pragma once

#include "designer/node.h"

namespace Designer {

// Blue noise. Its one value answers for every property index.
class BNoiseNode : public Node {
  public:
    // Set by setProperty and load; emit passes it as the value for input 0, the Disorder port.
    float disorder = 0;

    std::string title() const override { return "Blue noise"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 39; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
