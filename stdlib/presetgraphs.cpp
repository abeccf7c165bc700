/*
 * Builds the preset node graphs in code and lists them with their file paths. Each builder starts
 * a GraphSketch, declares any arguments first, wires pins from left to right into one output node,
 * and names the finished graph. Formulas are spelled out as arithmetic nodes without branches;
 * where a choice is needed, a comparison giving 0 or 1 is used as a factor. Intermediate terms
 * stay unclamped, and where a result must lie in 0..1 the clamp sits on its last node.
 */
#include "stdlib/presetgraphs.h"

#include "designer/blurnode.h"
#include "designer/comparenode.h"
#include "designer/funcreturn.h"
#include "designer/layermasknode.h"
#include "designer/maskoutnode.h"
#include "designer/mathnode.h"
#include "designer/meshmapnode.h"
#include "designer/pbroutnode.h"
#include "designer/rgbasplitnode.h"
#include "designer/scalednoisenode.h"
#include "designer/shapenode.h"
#include "designer/texcoordnode.h"
#include "designer/umathnode.h"
#include "stdlib/graphsketch.h"

namespace StdLib {

using namespace Designer;
using Pin = GraphSketch::Pin;

namespace {

// max(a, b) or min(a, b) as (a + b ± |a − b|) / 2: plain arithmetic, no branch.
template <class Combine>
Pin extremum(GraphSketch& g, Pin a, Pin b, Pin half, int column, int row) {
  // With a = 0.2 and b = 0.7 the sum is 0.9 and the difference 0.5: adding them gives 1.4 and half
  // of that is 0.7, subtracting gives 0.4 and half of that is 0.2. Neither term may be clamped,
  // since a sum such as 0.8 + 0.9 passes 1. The nodes fill three columns and two rows from the
  // given place.
  const Pin sum = g.math<AddNode>(a, b, column, row);
  const Pin d   = g.math<DiffNode>(a, b, column, row + 1);
  return g.math<MulNode>(g.math<Combine>(sum, d, column + 1, row), half, column + 2, row);
}

Pin maxOf(GraphSketch& g, Pin a, Pin b, Pin half, int column, int row) {
  return extremum<AddNode>(g, a, b, half, column, row);
}

Pin minOf(GraphSketch& g, Pin a, Pin b, Pin half, int column, int row) {
  return extremum<SubNode>(g, a, b, half, column, row);
}

// min(max(value, low), high), with `low` and `high` in the next rows.
Pin clampBetween(GraphSketch& g, Pin value, Pin low, Pin high, int column, int row) {
  // The maximum takes three columns, so the minimum starts at column + 3 and the result sits at
  // column + 5. The minimum comes last, so high wins when the bounds cross: value 0.5 with low 0.8
  // and high 0.3 becomes 0.8, then 0.3.
  const Pin half    = g.constant(0.5f, column - 1, row + 3);
  const Pin floorOf = maxOf(g, value, low, half, column, row);
  return minOf(g, floorOf, high, half, column + 3, row);
}

// The texture coordinates split into u and v.
std::pair<Pin, Pin> texCoords(GraphSketch& g, int column, int row) {
  // Fills two columns, this one and the next; outputs 0 and 1 of the split are u and v.
  auto& uv    = g.add<TexCoordNode>(column, row);
  auto& split = g.add<RgbaSplitNode>(column + 1, row);
  g.connect({&uv, 0}, split, 0);
  return {{&split, 0}, {&split, 1}};
}

std::unique_ptr<NodeGraph> named(std::unique_ptr<NodeGraph> g, const char* name) {
  g->displayedName = name;
  return g;
}

std::unique_ptr<NodeGraph> blur() {
  GraphSketch g;
  const Pin   src    = g.argument(Types::texture, "src", Variant(), 0);
  const Pin   radius = g.argument(Types::vec1, "radius", Variant(0.02f), 1, {0, 0, 0, 0}, {0.1f, 0, 0, 0});
  auto&       along  = g.add<BlurNode>(1, 0);
  auto&       across = g.add<BlurNode>(2, 0);
  // The second pass blurs the result of the first. Angles are in turns here, so 0.25 is a quarter
  // turn and the two passes lie at right angles. Both take the same radius, which keeps the spread
  // equal both ways.
  across.rotation    = 0.25f;
  g.connect(src, along, 0);
  g.connect(radius, along, 1);
  g.connect({&along, 0}, across, 0);
  g.connect(radius, across, 1);
  g.output<PbrOutNode>({&across, 0}, 3);
  return named(g.finish(), "Blur");
}

std::unique_ptr<NodeGraph> crystal1() {
  GraphSketch g;
  const Pin   scale    = g.argument(Types::vec2, "scale", Variant(Vec2{8, 8}), 0, {1, 1, 0, 0}, {64, 64, 0, 0});
  const Pin   disorder = g.argument(Types::vec1, "disorder", Variant(0.5f), 1);
  auto&       cells    = g.add<Cells1Node>(1, 0);
  auto&       edges    = g.add<Cells3Node>(1, 1);
  // Both patterns read the same scale and disorder, so they change together. The casts give the
  // braced list a single element type, which the loop needs.
  for(Node* n : {static_cast<Node*>(&cells), static_cast<Node*>(&edges)}) {
    g.connect(scale, *n, 0);
    g.connect(disorder, *n, 1);
  }
  // The facets of one cell pattern, cut by the borders of the other.
  const Pin crystal = g.math<MulNode>({&cells, 0}, {&edges, 0}, 2, 0, true);
  g.output<PbrOutNode>(crystal, 3);
  return named(g.finish(), "Crystal #1");
}

// A ramp along the direction `rotation` (in turns) through the centre, repeated `tiling`
// times: u' = (u − ½)·cos a + (v − ½)·sin a + ½, ramp = fract(u'·tiling).
Pin linearRamp(GraphSketch& g) {
  // The order of these two calls gives tiling id 1 and rotation id 2 in both gradients. The ramp
  // ends in column 8, so callers place their own nodes from column 9 on.
  const Pin tiling   = g.argument(Types::vec1, "tiling", Variant(1.f), 0, {1, 0, 0, 0}, {16, 0, 0, 0});
  const Pin rotation = g.argument(Types::angle, "rotation", Variant(0.f), 1);
  const auto [u, v]  = texCoords(g, 0, 2);
  const Pin half     = g.constant(0.5f, 1, 4);
  // Angles are in turns, and so are the inputs of cos and sin.
  const Pin c     = g.unary<CosNode>(rotation, 3, 1);
  const Pin s     = g.unary<SinNode>(rotation, 3, 2);
  const Pin x     = g.math<SubNode>(u, half, 3, 3);
  const Pin y     = g.math<SubNode>(v, half, 3, 4);
  // At rotation 0 the cosine is 1 and the sine 0, so the ramp runs along u; at a quarter turn they
  // swap and it runs along v.
  const Pin along = g.math<AddNode>(g.math<MulNode>(x, c, 4, 1), g.math<MulNode>(y, s, 4, 2), 5, 1);
  // Adding the half back after the turn keeps the centre fixed: at u = v = ½ the rotated sum is 0
  // whatever the rotation. With rotation 0, tiling 4 and u = 0.3, t is 1.2 and the ramp 0.2.
  const Pin t     = g.math<MulNode>(g.math<AddNode>(along, half, 6, 1), tiling, 7, 1);
  return g.unary<FractNode>(t, 8, 1);
}

std::unique_ptr<NodeGraph> gradient1() {
  GraphSketch g;
  const Pin   ramp = linearRamp(g);
  // fract already stays within 0..1, so no clamp is needed.
  g.output<PbrOutNode>(ramp, 9, 1);
  return named(g.finish(), "Gradient linear #1");
}

// The symmetric ramp: 1 − |2·ramp − 1|, rising to 1 in the middle of each repeat.
std::unique_ptr<NodeGraph> gradient2() {
  GraphSketch g;
  const Pin   ramp  = linearRamp(g);
  const Pin   one   = g.constant(1.f, 8, 3);
  const Pin   twice = g.math<AddNode>(ramp, ramp, 9, 1);
  // A ramp of 0.25 doubles to 0.5, lies 0.5 away from 1 and gives 0.5; a ramp of 0.5 gives 1, and
  // 0.75 falls back to 0.5. The doubled ramp goes up to 2, so only this last node clamps.
  const Pin   tri   = g.math<SubNode>(one, g.math<DiffNode>(twice, one, 10, 1), 11, 1, true);
  g.output<PbrOutNode>(tri, 12, 1);
  return named(g.finish(), "Gradient linear #2");
}

// fract((floor(u·t) + floor(v·t)) / 2) · 2: exactly 0 or 1.
std::unique_ptr<NodeGraph> checker() {
  GraphSketch g;
  const Pin   tiling = g.argument(Types::vec1, "tiling", Variant(4.f), 0, {1, 0, 0, 0}, {64, 0, 0, 0});
  const auto [u, v]  = texCoords(g, 0, 1);
  // The parity of the two cell numbers decides the colour. With tiling 4, u = 0.3 and v = 0.6 fall
  // in cells 1 and 2: the sum 3 halves to 1.5, whose fraction 0.5 doubles to 1. One cell to the
  // left the sum is 2, which gives 0.
  const Pin fu       = g.unary<FloorNode>(g.math<MulNode>(u, tiling, 2, 0), 3, 0);
  const Pin fv       = g.unary<FloorNode>(g.math<MulNode>(v, tiling, 2, 1), 3, 1);
  const Pin half     = g.constant(0.5f, 3, 2);
  const Pin two      = g.constant(2.f, 5, 2);
  const Pin sum      = g.math<AddNode>(fu, fv, 4, 0);
  const Pin odd      = g.unary<FractNode>(g.math<MulNode>(sum, half, 5, 0), 6, 0);
  const Pin cell     = g.math<MulNode>(odd, two, 7, 0, true);
  g.output<MaskOutNode>(cell, 8);
  return named(g.finish(), "Checker");
}

// clamp((src − position)·k + ½) with k = 1 + 19·contrast.
std::unique_ptr<NodeGraph> histogramScan() {
  GraphSketch g;
  const Pin   src      = g.argument(Types::texture, "src", Variant(), 0);
  const Pin   position = g.argument(Types::vec1, "position", Variant(0.5f), 1);
  const Pin   contrast = g.argument(Types::vec1, "contrast", Variant(0.2f), 2);
  const Pin   steep    = g.constant(19.f, 1, 3);
  const Pin   one      = g.constant(1.f, 1, 4);
  const Pin   half     = g.constant(0.5f, 1, 5);
  // The default contrast 0.2 gives k = 4.8, so around position 0.5 a source of 0.6 becomes 0.98
  // and one of 0.4 becomes 0.02. Contrast 0 gives k = 1, a plain shift; contrast 1 gives k = 20,
  // where a band 0.05 wide covers the whole way from 0 to 1.
  const Pin   k        = g.math<AddNode>(g.math<MulNode>(contrast, steep, 2, 2), one, 3, 2);
  // Negative wherever the source is below the position, so it must not be clamped.
  const Pin   moved    = g.math<SubNode>(src, position, 2, 0);
  const Pin   out      = g.math<AddNode>(g.math<MulNode>(moved, k, 4, 0), half, 5, 0, true);
  g.output<MaskOutNode>(out, 6);
  return named(g.finish(), "Histogram scan");
}

// clamp((src − ½)·range + position).
std::unique_ptr<NodeGraph> histogramRange() {
  GraphSketch g;
  const Pin   src      = g.argument(Types::texture, "src", Variant(), 0);
  const Pin   range    = g.argument(Types::vec1, "range", Variant(0.5f), 1);
  const Pin   position = g.argument(Types::vec1, "position", Variant(0.5f), 2);
  const Pin   half     = g.constant(0.5f, 1, 3);
  // With both defaults at 0.5, sources 0 and 1 become 0.25 and 0.75. A range of 0 leaves the
  // position everywhere.
  const Pin out = g.math<AddNode>(g.math<MulNode>(g.math<SubNode>(src, half, 2, 0), range, 3, 0), position, 4, 0, true);
  g.output<MaskOutNode>(out, 5);
  return named(g.finish(), "Histogram range");
}

std::unique_ptr<NodeGraph> invertNode() {
  GraphSketch g;
  const Pin   src = g.argument(Types::texture, "src", Variant(), 0);
  const Pin   one = g.constant(1.f, 0, 1);
  // The clamp turns a source above 1 into 0 instead of a negative mask.
  g.output<MaskOutNode>(g.math<SubNode>(one, src, 1, 0, true), 2);
  return named(g.finish(), "Invert");
}

std::unique_ptr<NodeGraph> luminance() {
  GraphSketch g;
  const Pin   src   = g.argument(Types::texture, "src", Variant(), 0);
  auto&       split = g.add<RgbaSplitNode>(1, 0);
  g.connect(src, split, 0);
  // These are the Rec. 709 luminance weights. They add up to 1, so white stays 1, while pure green
  // gives 0.7152. The fourth channel is not read.
  const Pin r  = g.math<MulNode>({&split, 0}, g.constant(0.2126f, 1, 2), 2, 0);
  const Pin gr = g.math<MulNode>({&split, 1}, g.constant(0.7152f, 1, 3), 2, 1);
  const Pin b  = g.math<MulNode>({&split, 2}, g.constant(0.0722f, 1, 4), 2, 2);
  const Pin y  = g.math<AddNode>(g.math<AddNode>(r, gr, 3, 0), b, 4, 0, true);
  g.output<PbrOutNode>(y, 5);
  return named(g.finish(), "Luminance");
}

std::unique_ptr<NodeGraph> clampFunction() {
  GraphSketch g;
  const Pin   src  = g.argument(Types::texture, "src", Variant(), 0);
  const Pin   low  = g.argument(Types::vec1, "low", Variant(0.f), 1);
  const Pin   high = g.argument(Types::vec1, "high", Variant(1.f), 2);
  // clampBetween starts at column 1 and ends at column 6, which puts the output in column 7.
  g.output<FuncReturn>(clampBetween(g, src, low, high, 1, 0), 7);
  return named(g.finish(), "Clamp");
}

std::unique_ptr<NodeGraph> solidMask() {
  GraphSketch g;
  const Pin   value = g.argument(Types::vec1, "value", Variant(1.f), 0);
  g.output<MaskOutNode>(value, 1);
  return named(g.finish(), "Solid");
}

std::unique_ptr<NodeGraph> mapMask() {
  GraphSketch g;
  const Pin   map   = g.argument(Types::texture, "map", Variant(), 0);
  auto&       split = g.add<RgbaSplitNode>(1, 0);
  g.connect(map, split, 0);
  // Only the first channel of the map makes the mask; the others are ignored.
  g.output<MaskOutNode>({&split, 0}, 2);
  return named(g.finish(), "Map");
}

template <class Noise>
std::unique_ptr<NodeGraph> noiseMask(const char* name) {
  // Shared by the noise masks. A node type used here must take the scale at input 0 and the
  // disorder at input 1, and give its value at output 0.
  GraphSketch g;
  const Pin   scale    = g.argument(Types::vec2, "scale", Variant(Vec2{8, 8}), 0, {1, 1, 0, 0}, {64, 64, 0, 0});
  const Pin   disorder = g.argument(Types::vec1, "disorder", Variant(0.f), 1);
  auto&       noise    = g.add<Noise>(1, 0);
  g.connect(scale, noise, 0);
  g.connect(disorder, noise, 1);
  g.output<MaskOutNode>({&noise, 0}, 2);
  return named(g.finish(), name);
}

std::unique_ptr<NodeGraph> patternMask() {
  GraphSketch g;
  // The limits repeat the defaults only because the list of item names comes after them in the
  // parameter order.
  const Pin   pattern = g.argument(Types::enumeration, "pattern", Variant(), 0, {0, 0, 0, 0}, {1, 1, 1, 1},
                                   {"Square", "Disc", "Paraboloid", "Bell", "Gaussian", "Thorn", "Pyramid"});
  const Pin   tiling  = g.argument(Types::vec2, "tiling", Variant(Vec2{4, 4}), 1, {1, 1, 0, 0}, {64, 64, 0, 0});
  auto&       shape   = g.add<ShapeNode>(1, 0);
  // Smaller than their cells, so that every pattern shows apart (a full-size square would
  // cover everything).
  shape.scale = 0.8f;
  g.connect(pattern, shape, 0);
  g.connect(tiling, shape, 1);
  g.output<MaskOutNode>({&shape, 0}, 2);
  return named(g.finish(), "Pattern");
}

// 1 where |id − colour| summed over r, g and b is at most the tolerance.
std::unique_ptr<NodeGraph> colorSelection() {
  GraphSketch g;
  const Pin   color     = g.argument(Types::colorId, "color", Variant(Vec3{1, 1, 1}), 0);
  const Pin   tolerance = g.argument(Types::vec1, "tolerance", Variant(0.05f), 1);
  auto&       id        = g.add<MeshIdMapNode>(0, 2);
  auto&       split     = g.add<RgbaSplitNode>(2, 0);
  // For the colour (1, 1, 1), an id of (1, 0.98, 0.99) is 0.03 away and is selected at the default
  // tolerance 0.05; (1, 0.9, 1) is 0.1 away and is not. The sum can reach 3, so it is left
  // unclamped.
  g.connect(g.math<DiffNode>({&id, 0}, color, 1, 0), split, 0);
  const Pin dist = g.math<AddNode>(g.math<AddNode>({&split, 0}, {&split, 1}, 3, 0), {&split, 2}, 4, 0);
  g.output<MaskOutNode>(g.compare<LEqNode>(dist, tolerance, 5, 0), 6);
  return named(g.finish(), "Color selection");
}

std::unique_ptr<NodeGraph> clampMask() {
  GraphSketch g;
  const Pin   low  = g.argument(Types::vec1, "low", Variant(0.f), 0);
  const Pin   high = g.argument(Types::vec1, "high", Variant(1.f), 1);
  auto&       mask = g.add<LayerMaskNode>(0, 2);
  // The same clamp as the function graph, but the value comes from the layer mask node instead of
  // an argument.
  g.output<MaskOutNode>(clampBetween(g, {&mask, 0}, low, high, 1, 0), 7);
  return named(g.finish(), "Clamp");
}

std::unique_ptr<NodeGraph> invertMask() {
  GraphSketch g;
  auto&       mask = g.add<LayerMaskNode>(0, 0);
  const Pin   one  = g.constant(1.f, 0, 1);
  // The layer mask is the only input, so this graph has no arguments.
  g.output<MaskOutNode>(g.math<SubNode>(one, {&mask, 0}, 1, 0, true), 2);
  return named(g.finish(), "Invert");
}

// These wrappers bind the node type and the name, giving the table below functions without
// parameters.
std::unique_ptr<NodeGraph> perlinMask() { return noiseMask<PerlinNode>("Perlin"); }
std::unique_ptr<NodeGraph> simplexMask() { return noiseMask<SimplexNode>("Simplex"); }

}

std::unique_ptr<NodeGraph> blendGraph() {
  GraphSketch g;
  // The mode is compared for equality further down, so a value between two whole numbers matches
  // no blend and acts as plain src.
  const Pin   mode    = g.argument(Types::vec1, "mode", Variant(4.f), 0, {0, 0, 0, 0}, {9, 0, 0, 0});
  const Pin   s       = g.argument(Types::texture, "src", Variant(), 1);
  const Pin   d       = g.argument(Types::texture, "dst", Variant(), 2);
  const Pin   opacity = g.argument(Types::vec1, "opacity", Variant(1.f), 3);

  const Pin half = g.constant(0.5f, 1, 4);
  const Pin one  = g.constant(1.f, 1, 5);
  const Pin two  = g.constant(2.f, 1, 6);

  // 4 "Add sub": d + 2(s − ½).
  const Pin centred = g.math<SubNode>(s, half, 2, 0);
  // A source of ½ leaves d as it is; d = 0.5 with s = 0.75 gives 1. The result can leave 0..1 and
  // is clamped only at the very end.
  const Pin addSub  = g.math<AddNode>(d, g.math<AddNode>(centred, centred, 3, 0), 4, 0);
  // 5 "Max" and 6 "Min".
  const Pin mx = maxOf(g, s, d, half, 2, 2);
  const Pin mn = minOf(g, s, d, half, 2, 4);
  // 8 "Overlay": 1 − (2 − 2d)(1 − s) from d = ½ up, else 2sd.
  const Pin invS    = g.math<SubNode>(one, s, 2, 6);
  const Pin twoD    = g.math<MulNode>(d, two, 2, 7);
  const Pin upper   = g.math<SubNode>(one, g.math<MulNode>(g.math<SubNode>(two, twoD, 3, 7), invS, 4, 7), 5, 7);
  const Pin lower   = g.math<MulNode>(twoD, s, 3, 8);
  const Pin high    = g.compare<GEqNode>(d, half, 3, 9);
  // With d = 0.75 and s = 0.4, upper is 0.7 and lower 0.6; high is 1, so the result is 0.7. At d =
  // ½ both halves equal s, so there is no jump where they meet.
  const Pin overlay = g.math<AddNode>(lower, g.math<MulNode>(high, g.math<SubNode>(upper, lower, 6, 8), 7, 8), 8, 8);
  // 9 "Screen": 1 − (1 − d)(1 − s).
  const Pin invD   = g.math<SubNode>(one, d, 2, 10);
  const Pin screen = g.math<SubNode>(one, g.math<MulNode>(invD, invS, 3, 10), 4, 10);

  // b = s + Σ [mode = k]·(blend_k − s): every other mode leaves s.
  Pin                         b       = s;
  int                         row     = 0;
  const std::pair<float, Pin> modes[] = {{4.f, addSub}, {5.f, mx}, {6.f, mn}, {8.f, overlay}, {9.f, screen}};
  // For mode 5 only the second comparison is 1, so b becomes s + (mx − s) = mx and the other terms
  // add 0. The keys must differ, as two equal ones would add both differences. Each blend takes
  // two rows of the grid.
  for(const auto& [k, blended] : modes) {
    const Pin is    = g.compare<EqNode>(mode, g.constant(k, 9, row * 2), 10, row * 2);
    const Pin delta = g.math<MulNode>(is, g.math<SubNode>(blended, s, 10, row * 2 + 1), 11, row * 2);
    b               = g.math<AddNode>(b, delta, 12, row * 2);
    ++row;
  }

  // clamp(d + (b − d)·opacity).
  const int last = (row - 1) * 2;
  // Clamping b any earlier would change the mix. For Add sub with d = 0.9 and s = 1, b is 1.9, and
  // at opacity 0.5 the sum 1.4 clamps to 1; with b cut to 1 first it would be 0.95.
  const Pin mixed =
      g.math<AddNode>(d, g.math<MulNode>(g.math<SubNode>(b, d, 13, last), opacity, 14, last), 15, last, true);
  g.output<PbrOutNode>(mixed, 16, last);
  return named(g.finish(), "Blend");
}

std::span<const PresetGraph> presetGraphs() {
  // Static because the returned span points into it. It holds functions, not graphs, so nothing is
  // built until an entry is called. The extension goes with the output node: nmat with PbrOutNode,
  // nmsk with MaskOutNode and nfn with FuncReturn.
  static const PresetGraph graphs[] = {
      {"nodes/blur.nmat", blur},
      {"nodes/blend.nmat", blendGraph},
      {"nodes/crystal_1.nmat", crystal1},
      {"nodes/gradient1.nmat", gradient1},
      {"nodes/gradient2.nmat", gradient2},
      {"nodes/checker.nmsk", checker},
      {"nodes/histogram_scan.nmsk", histogramScan},
      {"nodes/histogram_range.nmsk", histogramRange},
      {"nodes/invert.nmsk", invertNode},
      {"nodes/luminance.nmat", luminance},
      {"nodes/clamp.nfn", clampFunction},
      {"masks/solid.nmsk", solidMask},
      {"masks/map.nmsk", mapMask},
      {"masks/perlin.nmsk", perlinMask},
      {"masks/simplex.nmsk", simplexMask},
      {"masks/pattern.nmsk", patternMask},
      {"masks/color_selection.nmsk", colorSelection},
      {"masks/clamp.nmsk", clampMask},
      {"masks/invert.nmsk", invertMask},
  };
  return graphs;
}

}
