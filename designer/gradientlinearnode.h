#pragma once

#include "designer/node.h"

namespace Designer {

// A linear gradient, repeated and turned by quarters.
class GradientLinearNode : public Node {
  public:
    float tiling   = 1;
    float position = 0.5f;
    float rotation = 0; // enumeration item: 0, 90, 180, 270 degrees

    std::string title() const override { return "Gradient Linear #3"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 63; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
