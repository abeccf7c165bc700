/*
 * Maps node kinds to their classes for loading, creating and copying nodes. The lookups share one
 * constant table whose rows pair an id and a name with a function that builds a node and one that
 * copies it. Creation by name scans the rows; creation by id, copying and kindName index straight
 * into them, so a row's position has to equal its id. A lookup without a usable row gives null, or
 * an empty name, instead of throwing, and callers must check for that.
 */
#include "designer/nodekinds.h"

#include "designer/anoisenode.h"
#include "designer/blurnode.h"
#include "designer/cells2node.h"
#include "designer/comparenode.h"
#include "designer/condnode.h"
#include "designer/curvaturenode.h"
#include "designer/dilationnode.h"
#include "designer/dirwarpnode.h"
#include "designer/disordernoisenode.h"
#include "designer/distancenode.h"
#include "designer/fillnode.h"
#include "designer/filltocolornode.h"
#include "designer/filltogradientnode.h"
#include "designer/filltomapnode.h"
#include "designer/filltopositionnode.h"
#include "designer/filltorandcolornode.h"
#include "designer/filltosizenode.h"
#include "designer/fractialnoisenode.h"
#include "designer/funcargnode.h"
#include "designer/funcnode.h"
#include "designer/funcreturn.h"
#include "designer/gradientlinearnode.h"
#include "designer/gradientmapnode.h"
#include "designer/htonormnode.h"
#include "designer/layermasknode.h"
#include "designer/levelsnode.h"
#include "designer/maskoutnode.h"
#include "designer/mathnode.h"
#include "designer/meshmapnode.h"
#include "designer/mirrornode.h"
#include "designer/pbroutnode.h"
#include "designer/pixelrandnode.h"
#include "designer/polarremapnode.h"
#include "designer/polygonnode.h"
#include "designer/rgbamergenode.h"
#include "designer/rgbasplitnode.h"
#include "designer/scalednoisenode.h"
#include "designer/shapenode.h"
#include "designer/slopeblurnode.h"
#include "designer/texcoordnode.h"
#include "designer/texturenode.h"
#include "designer/tilesamplernode.h"
#include "designer/transform2dnode.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"
#include "designer/warpnode.h"

#include <array>

namespace Designer {

namespace {

// A kind is added by writing its class and naming it here in place of its bare row.
template <class T>
constexpr NodeKindEntry kind(NodeKind id, const char* name) {
  // Lambdas without captures convert to plain function pointers, so a row needs no object behind
  // it. The copying one casts to T unchecked and may only receive a node whose class really is T;
  // clone relies on kind() returning the id of the node's own row.
  return NodeKindEntry{
      id,
      name,
      []() -> std::unique_ptr<Node> { return std::make_unique<T>(); },
      [](const Node& node) -> std::unique_ptr<Node> { return std::make_unique<T>(static_cast<const T&>(node)); },
  };
}

// Holds a kind's position and name without a class. The null pointers are what the lookups test
// before they call.
constexpr NodeKindEntry bare(NodeKind id, const char* name) { return NodeKindEntry{id, name, nullptr, nullptr}; }

}

// The array is a function-local static, so the returned span stays valid until the program ends.
std::span<const NodeKindEntry> kindTable() {
  // Row order is the contract: AddNode stands at index 12, so NodeKind::Add must be 12. Swapping
  // two rows still compiles, but createByKind would build the wrong class and clone would cast to
  // it. An extra row does not compile, while a missing one leaves a default row at the end, with
  // an empty name and null functions. Changing a name makes graphs saved with the old one lose
  // those nodes on load.
  static const std::array<NodeKindEntry, 80> table = {{
      bare(NodeKind::Invalid, ""),
      kind<PbrOutNode>(NodeKind::PbrOut, "pbr_out"),
      kind<MaskOutNode>(NodeKind::MaskOut, "msk_out"),
      kind<FuncReturn>(NodeKind::Return, "return"),
      kind<FuncArgNode>(NodeKind::Argument, "arg"),
      kind<FuncNode>(NodeKind::Function, "func"),
      kind<TextureNode>(NodeKind::Texture, "texture2d"),
      kind<Vec1Node>(NodeKind::Vec1, "vec1"),
      kind<Vec2Node>(NodeKind::Vec2, "vec2"),
      kind<Vec3Node>(NodeKind::Vec3, "vec3"),
      kind<Vec4Node>(NodeKind::Vec4, "vec4"),
      kind<TexCoordNode>(NodeKind::TexCoord, "texcoord"),
      kind<AddNode>(NodeKind::Add, "add"),
      kind<SubNode>(NodeKind::Sub, "sub"),
      kind<MulNode>(NodeKind::Mul, "mul"),
      kind<DivNode>(NodeKind::Div, "div"),
      kind<DotNode>(NodeKind::Dot, "dot"),
      kind<DiffNode>(NodeKind::Diff, "diff"),
      kind<EqNode>(NodeKind::Eq, "equals"),
      kind<NEqNode>(NodeKind::NEq, "not_eq"),
      kind<LessNode>(NodeKind::Less, "less"),
      kind<LEqNode>(NodeKind::LEq, "lequals"),
      kind<GreaterNode>(NodeKind::Greater, "greater"),
      kind<GEqNode>(NodeKind::GEq, "gequals"),
      kind<NormalizeNode>(NodeKind::Normalize, "normalize"),
      kind<SqrtNode>(NodeKind::Sqrt, "sqrt"),
      kind<AllNode>(NodeKind::All, "all"),
      kind<AnyNode>(NodeKind::Any, "any"),
      kind<FractNode>(NodeKind::Fract, "fract"),
      kind<FloorNode>(NodeKind::Floor, "floor"),
      kind<CeilNode>(NodeKind::Ceil, "ceil"),
      kind<CosNode>(NodeKind::Cos, "cos"),
      kind<SinNode>(NodeKind::Sin, "sin"),
      kind<AbsNode>(NodeKind::Abs, "abs"),
      kind<CondNode>(NodeKind::Cond, "condition"),
      kind<BlurNode>(NodeKind::Blur, "dir_blur"),
      kind<SlopeBlurNode>(NodeKind::SlopeBlur, "slope_blur"),
      kind<PerlinNode>(NodeKind::Perlin, "perlin"),
      kind<WNoiseNode>(NodeKind::WNoise, "wnoise"),
      kind<BNoiseNode>(NodeKind::BNoise, "bnoise"),
      kind<ANoiseNode>(NodeKind::ANoise, "anoise"),
      kind<HtoNormNode>(NodeKind::HtoNorm, "h_to_norm"),
      kind<DirWarpNode>(NodeKind::DirWarp, "dir_warp"),
      kind<WarpNode>(NodeKind::Warp, "warp"),
      kind<LevelsNode>(NodeKind::Levels, "levels"),
      kind<SimplexNode>(NodeKind::Simplex, "simplex"),
      kind<Cells1Node>(NodeKind::Cells1, "cells1"),
      kind<Cells2Node>(NodeKind::Cells2, "cells2"),
      kind<Cells3Node>(NodeKind::Cells3, "cells3"),
      kind<Crystal2Node>(NodeKind::Crystal2, "crystal1"),
      kind<ShapeNode>(NodeKind::Shape, "shape"),
      kind<MeshPositionNode>(NodeKind::MeshPosition, "mesh_pos_map"),
      kind<MeshNormalNode>(NodeKind::MeshNormal, "mesh_norm_map"),
      kind<MeshIdMapNode>(NodeKind::MeshIdMap, "mesh_id_map"),
      kind<MeshCurvatureNode>(NodeKind::MeshCurvature, "mesh_curv_map"),
      kind<MeshThicknessNode>(NodeKind::MeshThickness, "mesh_thick_map"),
      kind<MeshAmbientNode>(NodeKind::MeshAmbient, "mesh_ao_map"),
      kind<RgbaSplitNode>(NodeKind::RgbaSplit, "rgba_split"),
      kind<RgbaMergeNode>(NodeKind::RgbaMerge, "rgba_merge"),
      kind<DilationNode>(NodeKind::Dilation, "dilation"),
      kind<CurvatureNode>(NodeKind::Curvature, "curvature"),
      kind<Transform2dNode>(NodeKind::Transform2d, "transform2d"),
      kind<TileSamplerNode>(NodeKind::TileSampler, "tile_sampler"),
      kind<GradientLinearNode>(NodeKind::GradientLinear, "gradient_lin"),
      kind<GradientMapNode>(NodeKind::GradientMap, "gradient_map"),
      kind<MirrorNode>(NodeKind::Mirror, "mirror"),
      kind<PixelRandNode>(NodeKind::PixelRand, "pixel_rand"),
      kind<FractialNoiseNode>(NodeKind::FractialNoise, "fractal_noise"),
      kind<PolygonNode>(NodeKind::Polygon, "polygon"),
      kind<FillNode>(NodeKind::Fill, "fill"),
      kind<FillToSizeNode>(NodeKind::FillToSize, "fill2size"),
      kind<FillToGradientNode>(NodeKind::FillToGradient, "fill2grad"),
      kind<FillToPositionNode>(NodeKind::FillToPosition, "fill2pos"),
      kind<FillToColorNode>(NodeKind::FillToColor, "fill2color"),
      kind<FillToRandColorNode>(NodeKind::FillToRandColor, "fill2rand"),
      kind<FillToMapNode>(NodeKind::FillToMap, "fill_mapper"),
      kind<DistanceNode>(NodeKind::Distance, "distance"),
      kind<Cartesian2PolarNode>(NodeKind::Cartesian2Polar, "cartesian2polar"),
      kind<Polar2CartesianNode>(NodeKind::Polar2Cartesian, "polar2cartesian"),
      kind<LayerMaskNode>(NodeKind::LayerMask, "layer_mask"),
  }};
  return table;
}

std::string_view kindName(NodeKind id) {
  auto         table = kindTable();
  const size_t i     = size_t(id);
  // With 80 rows, index 12 gives "add" and index 80 gives an empty view.
  return i < table.size() ? std::string_view(table[i].name) : std::string_view();
}

// Matches the name exactly, including case. NodeGraph::read passes each node's type here and, on
// null, keeps an empty slot so that later file positions still line up.
std::unique_ptr<Node> Node::create(std::string_view name) {
  if(name.empty())
    return nullptr;
  // Rows without a create function are passed over, so a bare kind's name ends in null just like
  // an unknown one.
  for(const NodeKindEntry& e : kindTable())
    if(e.create != nullptr && name == e.name)
      return e.create();
  return nullptr;
}

std::unique_ptr<Node> Node::createByKind(NodeKind id) {
  auto         table = kindTable();
  const size_t i     = size_t(id);
  // The range test must come before table[i], because a span's operator[] does not promise a
  // check. Invalid, an index of 80 or more and a bare row all give null.
  if(id == NodeKind::Invalid || i >= table.size() || table[i].create == nullptr)
    return nullptr;
  return table[i].create();
}

// Copies through the base class: kind() picks the row, whose function runs the concrete class's
// copy constructor, so that constructor decides what is carried over.
std::unique_ptr<Node> Node::clone(const Node& node) {
  auto           table = kindTable();
  const NodeKind id    = node.kind();
  const size_t   i     = size_t(id);
  if(id == NodeKind::Invalid || i >= table.size() || table[i].clone == nullptr)
    return nullptr;
  return table[i].clone(node);
}

// The copy is finished before out releases its old node, so node may be the very object that out
// owns. A null clone leaves out empty.
void Node::cloneInto(const Node& node, std::unique_ptr<Node>& out) { out = clone(node); }

}
