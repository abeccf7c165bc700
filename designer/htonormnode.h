#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// A normal map from a height map.
class HtoNormNode : public Node {
  public:
    ProjectItem source;
    float       intensity = 1.f;

    std::string title() const override { return "Height to normal"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 41; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
