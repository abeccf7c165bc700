#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

#include <array>

namespace Designer {

// Maps up to four source textures into the islands of a fill result. Its instruction is
// followed by a record listing the present sources.
class FillToMapNode : public Node {
  public:
    ProjectItem                fill;
    float                      disorder = 0;
    std::array<ProjectItem, 4> sources;

    std::string title() const override { return "Fill mapper"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 75; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
