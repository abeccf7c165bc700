#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// A gradient across each island of a fill result, its direction read from an angle texture.
class FillToGradientNode : public Node {
  public:
    ProjectItem fill;
    ProjectItem angle;
    float       angleMultiplier = 1;
    float       angleVariation  = 0;
    float       multiplyByBox   = 0;
    float       disorder        = 0;

    std::string title() const override { return "Fill to gradient"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 71; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
