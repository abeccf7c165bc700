#include "designer/nodekinds.h"

#include "designer/anoisenode.h"
#include "designer/blurnode.h"
#include "designer/cells2node.h"
#include "designer/comparenode.h"
#include "designer/condnode.h"
#include "designer/curvaturenode.h"
#include "designer/dilationnode.h"
#include "designer/disordernoisenode.h"
#include "designer/dirwarpnode.h"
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
template<class T>
constexpr NodeKindEntry kind(uint16_t id, const char* name) {
  return NodeKindEntry{
    id, name,
    []() -> std::unique_ptr<Node> { return std::make_unique<T>(); },
    [](const Node& node) -> std::unique_ptr<Node> { return std::make_unique<T>(static_cast<const T&>(node)); },
  };
}

constexpr NodeKindEntry bare(uint16_t id, const char* name) { return NodeKindEntry{id, name, nullptr, nullptr}; }

}

std::span<const NodeKindEntry> kindTable() {
  static const std::array<NodeKindEntry, 80> table = {{
    bare(0, ""),
    kind<PbrOutNode>(1, "pbr_out"),
    kind<MaskOutNode>(2, "msk_out"),
    kind<FuncReturn>(3, "return"),
    kind<FuncArgNode>(4, "arg"),
    kind<FuncNode>(5, "func"),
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
    kind<BlurNode>(35, "dir_blur"),
    kind<SlopeBlurNode>(36, "slope_blur"),
    kind<PerlinNode>(37, "perlin"),
    kind<WNoiseNode>(38, "wnoise"),
    kind<BNoiseNode>(39, "bnoise"),
    kind<ANoiseNode>(40, "anoise"),
    kind<HtoNormNode>(41, "h_to_norm"),
    kind<DirWarpNode>(42, "dir_warp"),
    kind<WarpNode>(43, "warp"),
    kind<LevelsNode>(44, "levels"),
    kind<SimplexNode>(45, "simplex"),
    kind<Cells1Node>(46, "cells1"),
    kind<Cells2Node>(47, "cells2"),
    kind<Cells3Node>(48, "cells3"),
    kind<Crystal2Node>(49, "crystal1"),
    kind<ShapeNode>(50, "shape"),
    kind<MeshPositionNode>(51, "mesh_pos_map"),
    kind<MeshNormalNode>(52, "mesh_norm_map"),
    kind<MeshIdMapNode>(53, "mesh_id_map"),
    kind<MeshCurvatureNode>(54, "mesh_curv_map"),
    kind<MeshThicknessNode>(55, "mesh_thick_map"),
    kind<MeshAmbientNode>(56, "mesh_ao_map"),
    kind<RgbaSplitNode>(57, "rgba_split"),
    kind<RgbaMergeNode>(58, "rgba_merge"),
    kind<DilationNode>(59, "dilation"),
    kind<CurvatureNode>(60, "curvature"),
    kind<Transform2dNode>(61, "transform2d"),
    kind<TileSamplerNode>(62, "tile_sampler"),
    kind<GradientLinearNode>(63, "gradient_lin"),
    kind<GradientMapNode>(64, "gradient_map"),
    kind<MirrorNode>(65, "mirror"),
    kind<PixelRandNode>(66, "pixel_rand"),
    kind<FractialNoiseNode>(67, "fractal_noise"),
    kind<PolygonNode>(68, "polygon"),
    kind<FillNode>(69, "fill"),
    kind<FillToSizeNode>(70, "fill2size"),
    kind<FillToGradientNode>(71, "fill2grad"),
    kind<FillToPositionNode>(72, "fill2pos"),
    kind<FillToColorNode>(73, "fill2color"),
    kind<FillToRandColorNode>(74, "fill2rand"),
    kind<FillToMapNode>(75, "fill_mapper"),
    kind<DistanceNode>(76, "distance"),
    kind<Cartesian2PolarNode>(77, "cartesian2polar"),
    kind<Polar2CartesianNode>(78, "polar2cartesian"),
    kind<LayerMaskNode>(79, "layer_mask"),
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
      return e.create();
  return nullptr;
}

std::unique_ptr<Node> Node::createByKind(uint16_t id) {
  auto table = kindTable();
  if(id == 0 || id >= table.size() || table[id].create == nullptr)
    return nullptr;
  return table[id].create();
}

std::unique_ptr<Node> Node::clone(const Node& node) {
  auto table = kindTable();
  const uint16_t id = node.kind();
  if(id == 0 || id >= table.size() || table[id].clone == nullptr)
    return nullptr;
  return table[id].clone(node);
}

void Node::cloneInto(const Node& node, std::unique_ptr<Node>& out) { out = clone(node); }

}
