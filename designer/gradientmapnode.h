#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Looks the values of a map up in a gradient texture.
class GradientMapNode : public Node {
  public:
    ProjectItem map;
    ProjectItem gradient;

    std::string title() const override { return "Gradient map"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 64; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
