#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// The size of each island's bounding box in a fill result.
class FillToSizeNode : public Node {
  public:
    ProjectItem fill;
    float       mode = 0; // enumeration item: max(x, y), x, y

    std::string title() const override { return "Fill to bbox size"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 70; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
