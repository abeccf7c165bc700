#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Remaps tones by input black, mid and white points and output black and white points.
// The source may be a texture or a vector value.
class LevelsNode : public Node {
  public:
    ProjectItem source;
    float       sourceMin      = 0.f;
    float       sourceMid      = 0.5f;
    float       sourceMax      = 1.f;
    float       destinationMin = 0.f;
    float       destinationMax = 1.f;

    std::string title() const override { return "Levels"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 44; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
