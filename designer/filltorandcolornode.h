#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

#include <cstdint>

namespace Designer {

// A random value per island of a fill result; "RGBA" (a property without a pin) asks for
// four independent channels.
class FillToRandColorNode : public Node {
  public:
    ProjectItem fill;
    uint8_t     rgba     = 0;
    float       disorder = 0;

    std::string title() const override { return "Fill to random"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    PortSpan    properties() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 74; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
