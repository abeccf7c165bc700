/*
 * Declares a generator node with two stored values, which emit passes along with the inputs of the
 * same index.
 */
#pragma once

#include "app/vec.h"
#include "designer/node.h"

namespace Designer {

// Perlin noise.
class PerlinNode : public Node {
  public:
    // The default lies inside the 0 to 64 range that the Scale port gives.
    Vec2  scale    = {16, 16};
    float disorder = 0;

    std::string title() const override { return "Perlin noise"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 37; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
