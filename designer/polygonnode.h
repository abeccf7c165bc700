#pragma once

#include "designer/node.h"

namespace Designer {

// A regular polygon, optionally shaded by a gradient.
class PolygonNode : public Node {
  public:
    float sides    = 3;
    float explode  = 0;
    float gradient = 0; // enumeration item: none, normal, inverted
    float rotation = 0;
    float scale    = 1;

    std::string title() const override { return "Polygon"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 68; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
