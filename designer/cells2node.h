#pragma once

#include "app/vec.h"
#include "designer/node.h"

namespace Designer {

// The second cell pattern: cells separated by edges of a given width.
class Cells2Node : public Node {
  public:
    Vec2  scale     = {16, 16};
    float edgeWidth = 0.05f;
    float disorder  = 0;

    std::string title() const override { return "Cells#2"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 47; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
