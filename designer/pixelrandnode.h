#pragma once

#include "app/vec.h"
#include "designer/node.h"

#include <cstdint>

namespace Designer {

// A random value per cell of a grid; "RGBA" (a property without a pin) asks for four
// independent channels.
class PixelRandNode : public Node {
  public:
    Vec2    size     = {16, 16};
    float   disorder = 0;
    uint8_t rgba     = 0;

    std::string title() const override { return "Pixel noise"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    PortSpan    properties() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 66; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
