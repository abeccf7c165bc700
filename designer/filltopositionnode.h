#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// The position of each island of a fill result.
class FillToPositionNode : public Node {
  public:
    ProjectItem fill;

    std::string title() const override { return "Fill to position"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 72; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
