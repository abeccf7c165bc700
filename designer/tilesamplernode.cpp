/*
 * Describes the fourteen inputs of the tile sampler and compiles them into three adjacent
 * instruction records. The field table pairs each input with the member that stands in for it
 * while it is unconnected. Property indices equal input positions, so the table, the port list and
 * the numbers used in emit must change together.
 */
#include "designer/tilesamplernode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {

using Self = TileSamplerNode;

// Positions in inputs(): the seven maps take 3 to 9 and the four sources 10 to 13.
constexpr size_t FirstMapInput    = 3;
constexpr size_t FirstSourceInput = 10;

// The rotation map is kept under "rotation"; files written without it load with the null item.
constexpr StoredField<Self> Fields[] = {
    {&Self::tiling, 0, "tiling"},
    {&Self::blend, 1, "blend_mode", StoredValue::Form::ReadAsInteger},
    {&Self::scaleMax, 2, "scale_max"},
    {&Self::scaleMap, 3, "scale"},
    {&Self::displacementMap, 4, "displacement"},
    {&Self::rotationMap, 5, "rotation"},
    {&Self::colorMap, 6, "color"},
    {&Self::maskMap, 7, "mask"},
    {&Self::distributionMap, 8, "distribution"},
    {&Self::background, 9, "background"},
    {&Self::sources, 0, 10, "src0"},
    {&Self::sources, 1, 11, "src1"},
    {&Self::sources, 2, 12, "src2"},
    {&Self::sources, 3, 13, "src3"},
};

}

PortSpan TileSamplerNode::inputs() const {
  // Cell counts: two reals that the editors step in whole numbers. The type belongs to this
  // table alone.
  static const Type     steppedVec2(TypeDimension::Vec2, ScalarKind::Stepped);
  // The first port refers to steppedVec2 by address, so the type is static like the table and
  // outlives the spans returned.
  static const PortDesc ports[] = {
      FilterKit::ranged(&steppedVec2, "Tiling", {1, 1, 0, 0}, {64, 64, 0, 0}),
      {&Types::enumeration, "Blend", {"Alpha", "Add", "Sub", "Max"}},
      FilterKit::ranged(&Types::vec1, "Scale max", {0, 0, 0, 0}, {8, 0, 0, 0}),
      {&Types::texture, "Scale map"},
      {&Types::texture, "Displacement map"},
      {&Types::texture, "Rotation map"},
      {&Types::texture, "Color map"},
      {&Types::texture, "Mask map"},
      {&Types::texture, "Distribution map"},
      {&Types::texture, "Background"},
      {&Types::texture, "Source1"},
      {&Types::texture, "Source2"},
      {&Types::texture, "Source3"},
      {&Types::texture, "Source4"},
  };
  return ports;
}

std::span<const StoredField<TileSamplerNode>> TileSamplerNode::fields() { return Fields; }

ValueId TileSamplerNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result   = b.newRegister(ValueClass::Texture);
  const ValueId tiles    = emitVec2Input(b, self, 0, tiling);
  const ValueId blending = emitScalarInput(b, self, 1, blend);
  const ValueId maxScale = emitScalarInput(b, self, 2, scaleMax);

  struct Map {
      const ProjectItem& item;
      Vec4               fallback;
  };
  // Entry k belongs to input 3 + k, so the order must be that of the ports: background, k = 6, is
  // input 9. Each fallback goes along with its item: ones for scale, colour and mask, 0.5 in x and
  // y for displacement, zeros for the others.
  const Map maps[7] = {
      {scaleMap, {1, 1, 1, 1}},    {displacementMap, {0.5f, 0.5f, 0, 0}},
      {rotationMap, {0, 0, 0, 0}}, {colorMap, {1, 1, 1, 1}},
      {maskMap, {1, 1, 1, 1}},     {distributionMap, {0, 0, 0, 0}},
      {background, {0, 0, 0, 0}},
  };
  ValueId mapValues[7];
  for(size_t k = 0; k < 7; ++k)
    mapValues[k] = emitTextureInput(b, self, FirstMapInput + k, maps[k].item, maps[k].fallback);

  ValueId      sourceValues[4];
  // Only the first n entries of sourceValues are used below, and the main record is given the same
  // n.
  const size_t n = emitPackedTextureInputs(b, self, FirstSourceInput, sources, sourceValues);

  // Nothing may be appended between this record and the two Nops, which only carry further
  // operands for it. That is why every input is emitted above: emitting an input can append
  // instructions of its own.
  FilterKit::append(b, Opcode::TileSampler, *this, result, {tiles, blending, maxScale}, n);
  auto& mapRecord = b.append(Opcode::Nop);
  for(size_t k = 0; k < 7; ++k)
    mapRecord.operands[k] = mapValues[k];
  auto& sourceRecord = b.append(Opcode::Nop);
  for(size_t k = 0; k < n; ++k)
    sourceRecord.operands[k] = sourceValues[k];
  return result;
}

}
