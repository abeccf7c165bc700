#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Colours each island of a fill result from a second texture.
class FillToColorNode : public Node {
  public:
    ProjectItem fill;
    ProjectItem color;

    std::string title() const override { return "Fill to color"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 73; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
