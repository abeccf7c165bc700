#include "designer/nodekinds.h"

#include "designer/comparenode.h"
#include "designer/condnode.h"
#include "designer/maskoutnode.h"
#include "designer/mathnode.h"
#include "designer/pbroutnode.h"
#include "designer/rgbamergenode.h"
#include "designer/rgbasplitnode.h"
#include "designer/texcoordnode.h"
#include "designer/texturenode.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"

#include <array>

namespace Designer {

namespace {

// A kind is added by writing its class and naming it here in place of its bare row.
template<class T>
constexpr NodeKindEntry kind(uint16_t id, const char* name) {
  return NodeKindEntry{
    id, name,
    []() -> Node* { return new T(); },
    [](const Node& node) -> Node* { return new T(static_cast<const T&>(node)); },
  };
}

constexpr NodeKindEntry bare(uint16_t id, const char* name) { return NodeKindEntry{id, name, nullptr, nullptr}; }

}

std::span<const NodeKindEntry> kindTable() {
  static const std::array<NodeKindEntry, 80> table = {{
    bare(0, ""),
    kind<PbrOutNode>(1, "pbr_out"),
    kind<MaskOutNode>(2, "msk_out"),
    bare(3, "return"),
    bare(4, "arg"),
    bare(5, "func"),
    kind<TextureNode>(6, "texture2d"),
    kind<Vec1Node>(7, "vec1"),
    kind<Vec2Node>(8, "vec2"),
    kind<Vec3Node>(9, "vec3"),
    kind<Vec4Node>(10, "vec4"),
    kind<TexCoordNode>(11, "texcoord"),
    kind<AddNode>(12, "add"),
    kind<SubNode>(13, "sub"),
    kind<MulNode>(14, "mul"),
    kind<DivNode>(15, "div"),
    kind<DotNode>(16, "dot"),
    kind<DiffNode>(17, "diff"),
    kind<EqNode>(18, "equals"),
    kind<NEqNode>(19, "not_eq"),
    kind<LessNode>(20, "less"),
    kind<LEqNode>(21, "lequals"),
    kind<GreaterNode>(22, "greater"),
    kind<GEqNode>(23, "gequals"),
    kind<NormalizeNode>(24, "normalize"),
    kind<SqrtNode>(25, "sqrt"),
    kind<AllNode>(26, "all"),
    kind<AnyNode>(27, "any"),
    kind<FractNode>(28, "fract"),
    kind<FloorNode>(29, "floor"),
    kind<CeilNode>(30, "ceil"),
    kind<CosNode>(31, "cos"),
    kind<SinNode>(32, "sin"),
    kind<AbsNode>(33, "abs"),
    kind<CondNode>(34, "condition"),
    bare(35, "dir_blur"),
    bare(36, "slope_blur"),
    bare(37, "perlin"),
    bare(38, "wnoise"),
    bare(39, "bnoise"),
    bare(40, "anoise"),
    bare(41, "h_to_norm"),
    bare(42, "dir_warp"),
    bare(43, "warp"),
    bare(44, "levels"),
    bare(45, "simplex"),
    bare(46, "cells1"),
    bare(47, "cells2"),
    bare(48, "cells3"),
    bare(49, "crystal1"),
    bare(50, "shape"),
    bare(51, "mesh_pos_map"),
    bare(52, "mesh_norm_map"),
    bare(53, "mesh_id_map"),
    bare(54, "mesh_curv_map"),
    bare(55, "mesh_thick_map"),
    bare(56, "mesh_ao_map"),
    kind<RgbaSplitNode>(57, "rgba_split"),
    kind<RgbaMergeNode>(58, "rgba_merge"),
    bare(59, "dilation"),
    bare(60, "curvature"),
    bare(61, "transform2d"),
    bare(62, "tile_sampler"),
    bare(63, "gradient_lin"),
    bare(64, "gradient_map"),
    bare(65, "mirror"),
    bare(66, "pixel_rand"),
    bare(67, "fractal_noise"),
    bare(68, "polygon"),
    bare(69, "fill"),
    bare(70, "fill2size"),
    bare(71, "fill2grad"),
    bare(72, "fill2pos"),
    bare(73, "fill2color"),
    bare(74, "fill2rand"),
    bare(75, "fill_mapper"),
    bare(76, "distance"),
    bare(77, "cartesian2polar"),
    bare(78, "polar2cartesian"),
    bare(79, "layer_mask"),
  }};
  return table;
}

std::string_view kindName(uint16_t id) {
  auto table = kindTable();
  return id < table.size() ? std::string_view(table[id].name) : std::string_view();
}

std::unique_ptr<Node> Node::create(std::string_view name) {
  if(name.empty())
    return nullptr;
  for(const NodeKindEntry& e : kindTable())
    if(e.create != nullptr && name == e.name)
      return std::unique_ptr<Node>(e.create());
  return nullptr;
}

std::unique_ptr<Node> Node::createByKind(uint16_t id) {
  auto table = kindTable();
  if(id == 0 || id >= table.size() || table[id].create == nullptr)
    return nullptr;
  return std::unique_ptr<Node>(table[id].create());
}

std::unique_ptr<Node> Node::clone(const Node& node) {
  auto table = kindTable();
  const uint16_t id = node.kind();
  if(id == 0 || id >= table.size() || table[id].clone == nullptr)
    return nullptr;
  return std::unique_ptr<Node>(table[id].clone(node));
}

void Node::cloneInto(const Node& node, std::unique_ptr<Node>& out) { out = clone(node); }

}
