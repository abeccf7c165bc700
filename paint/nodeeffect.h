#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/variant.h"
#include "paint/effect.h"
#include "paint/uvtransform.h"

#include <cstdint>
#include <map>

namespace Designer {
class Type;
}

namespace Paint {

// An effect computed by a compiled node graph, with the argument values the user set; an
// argument without a value takes the graph's default.
class NodeEffect : public Effect {
  public:
    explicit NodeEffect(const ProjectItem& material) : material(material) {}
    // The graph item and, from version 2, the argument values.
    explicit NodeEffect(Serialize::Reader& in);

    bool usesFile(const ProjectItem& item) const override { return material == item; }
    // The graph item's display name, or "Nodes" when it has none.
    std::string name() const override;

    // The value set for that argument id, else the default of the argument with that id in
    // the graph's compiled bytecode; empty while the bytecode is not available or has no
    // such argument.
    Variant argument(uint32_t id) const;
    void    setArgument(uint32_t id, const Variant& value) { arguments[id] = value; }

    // A stored value as the argument of that type takes it: the file keeps a bool as a byte,
    // which reads back as a bool for boolean arguments. The result is `stored` or `scratch`.
    static const Variant& ofKind(const Variant& stored, const Designer::Type* type, Variant& scratch);

  protected:
    void saveNodePart(Serialize::Writer& out) const;
    // Binds the arguments and calls the compiled graph with the layer's mask; the channels
    // the graph writes become layerOut. 0, 1 (no graph or it failed) or 2 (not compiled yet).
    int32_t composeCall(LayerStackBuilder& builder) const;

  public:
    ProjectItem                 material;
    std::map<uint32_t, Variant> arguments; // ascending ids, the order the file lists them in
};

// A node material, laid onto the mesh by its transform.
class NodeMaterialEffect : public NodeEffect {
  public:
    explicit NodeMaterialEffect(const ProjectItem& material) : NodeEffect(material) {}
    explicit NodeMaterialEffect(Serialize::Reader& in);

    void    save(Serialize::Writer& out, Tempest::Device* device) const override;
    uint8_t typeId() const override { return NodeMaterial; }
    int32_t compose(LayerStackBuilder& builder, const Layer& layer) const override;

    UvTransform transform;
};

// A node mask ("smart mask"), blended into the layer's mask.
class NodeMaskEffect : public NodeEffect {
  public:
    explicit NodeMaskEffect(const ProjectItem& material) : NodeEffect(material) {}
    explicit NodeMaskEffect(Serialize::Reader& in);

    void    save(Serialize::Writer& out, Tempest::Device* device) const override;
    uint8_t typeId() const override { return NodeMask; }
    int32_t compose(LayerStackBuilder& builder, const Layer& layer) const override;

    LayerBlend blend   = LayerBlend::Normal;
    float      opacity = 1.f;
};

}
