/*
 * Holds a constant whose width is not stored but worked out from the node kind, so the four
 * subclasses only choose a kind. The output port is the property port itself, which keeps their
 * types and labels equal.
 */
#pragma once

#include "app/foundation/vec.h"
#include "designer/node.h"

namespace Designer {

// A constant vector of one to four components. The width classes differ only in their
// caption and property; every width stores four components.
class VecNode : public Node {
  public:
    Vec4 value = {};

    std::string title() const override;
    PortSpan    outputs() const override { return properties(); }
    PortSpan    properties() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    NodeKind    kind() const override { return kindId; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

  protected:
    explicit VecNode(NodeKind kindId);

  private:
    // Needs Vec1 to Vec4 to be consecutive in NodeKind: for Vec3 the difference is 2, and adding 1
    // gives 3. The switches on this number treat a result outside 1 to 3 as four components.
    int components() const { return int(kindId) - int(NodeKind::Vec1) + 1; }

    NodeKind kindId;
};

class Vec1Node : public VecNode {
  public:
    Vec1Node() : VecNode(NodeKind::Vec1) {}
};

class Vec2Node : public VecNode {
  public:
    Vec2Node() : VecNode(NodeKind::Vec2) {}
};

class Vec3Node : public VecNode {
  public:
    Vec3Node() : VecNode(NodeKind::Vec3) {}
};

class Vec4Node : public VecNode {
  public:
    Vec4Node() : VecNode(NodeKind::Vec4) {}
};

}
