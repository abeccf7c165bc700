#pragma once

#include "designer/node.h"

namespace Designer {

// Fractal noise summed over a range of octave levels.
class FractialNoiseNode : public Node {
  public:
    float roughness = 1;
    float opacity   = 1;
    float minLevel  = 0;
    float maxLevel  = 16;
    float disorder  = 0;

    std::string title() const override { return "Fractal noise"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 67; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
