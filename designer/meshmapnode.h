#pragma once

#include "designer/node.h"

#include <cstdint>

namespace Designer {

// A map of the mesh the graph is evaluated on, named by its map kind: 0 position,
// 1 normal, 2 curvature, 3 thickness, 4 ID, 5 ambient occlusion. The evaluator draws or
// looks up the map; the compiler collects the kinds into the bytecode's map mask.
class MeshMapNode : public Node {
  public:
    PortSpan    outputs() const override;
    NodeKind    kind() const override { return kindId; }
    std::string title() const override { return caption; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    uint8_t mapKind() const { return map; }

  protected:
    MeshMapNode(NodeKind kindId, uint8_t mapKind, const char* caption);

  private:
    NodeKind    kindId;
    uint8_t     map;
    const char* caption;
};

class MeshPositionNode : public MeshMapNode {
  public:
    MeshPositionNode() : MeshMapNode(NodeKind::MeshPosition, 0, "Mesh position") {}
};

// Keeps a map type that no editor shows and the emission does not use; files carry it.
class MeshNormalNode : public MeshMapNode {
  public:
    MeshNormalNode() : MeshMapNode(NodeKind::MeshNormal, 1, "Mesh normals") {}

    int32_t mapType = 0;

    // Index 0 is the map type as an int Variant.
    Variant property(size_t i) const override;
    void    setProperty(size_t i, const Variant& v) override;
    void    save(JsonWriter& writer) const override;
    void    load(const JsonNode& node) override;
};

class MeshIdMapNode : public MeshMapNode {
  public:
    MeshIdMapNode() : MeshMapNode(NodeKind::MeshIdMap, 4, "Mesh ID") {}
};

class MeshCurvatureNode : public MeshMapNode {
  public:
    MeshCurvatureNode() : MeshMapNode(NodeKind::MeshCurvature, 2, "Mesh curvature") {}
};

class MeshThicknessNode : public MeshMapNode {
  public:
    MeshThicknessNode() : MeshMapNode(NodeKind::MeshThickness, 3, "Mesh thickness") {}
};

class MeshAmbientNode : public MeshMapNode {
  public:
    MeshAmbientNode() : MeshMapNode(NodeKind::MeshAmbient, 5, "Mesh ambient") {}
};

}
