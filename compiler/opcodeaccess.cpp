/*
 * Answers what an opcode reads and writes, and how many record instructions follow it, from one
 * constant table indexed by the opcode's number. The lookup returns the row at that position
 * without comparing the row's own op, so the rows must stand in the order of the opcode numbers,
 * without gaps. An opcode past the end gets a cautious fallback row. The record count goes through
 * the same lookup, and a pass over a program moves from one instruction to the next by that count
 * plus one. Nothing here keeps state between calls.
 */
#include "compiler/opcodeaccess.h"

#include "app/foundation/texturechannel.h"

#include <iterator>

using Designer::Opcode;
using Reads   = OpcodeAccess::Reads;
using Writes  = OpcodeAccess::Writes;
using Records = OpcodeAccess::Records;

namespace {

// Filters, warps, fills and generators whose inputs may be textures sample them where their
// pattern needs: they count as reading anywhere.
const OpcodeAccess Table[] = {
    {Opcode::Nop, Reads::Nothing, Writes::Nothing},
    {Opcode::StoreOutput, Reads::Texel, Writes::Output},
    {Opcode::Constant, Reads::Nothing, Writes::Result},
    {Opcode::Image, Reads::Nothing, Writes::Result},
    {Opcode::Add, Reads::Texel, Writes::Result},
    {Opcode::Sub, Reads::Texel, Writes::Result},
    {Opcode::Mul, Reads::Texel, Writes::Result},
    {Opcode::Div, Reads::Texel, Writes::Result},
    {Opcode::Dot, Reads::Texel, Writes::Result},
    {Opcode::Diff, Reads::Texel, Writes::Result},
    {Opcode::Eq, Reads::Texel, Writes::Result},
    {Opcode::NEq, Reads::Texel, Writes::Result},
    {Opcode::Less, Reads::Texel, Writes::Result},
    {Opcode::LEqual, Reads::Texel, Writes::Result},
    {Opcode::Greater, Reads::Texel, Writes::Result},
    {Opcode::GEqual, Reads::Texel, Writes::Result},
    {Opcode::Normalize, Reads::Texel, Writes::Result},
    {Opcode::Sqrt, Reads::Texel, Writes::Result},
    {Opcode::All, Reads::Texel, Writes::Result},
    {Opcode::Any, Reads::Texel, Writes::Result},
    {Opcode::Fract, Reads::Texel, Writes::Result},
    {Opcode::Floor, Reads::Texel, Writes::Result},
    {Opcode::Ceil, Reads::Texel, Writes::Result},
    {Opcode::Abs, Reads::Texel, Writes::Result},
    {Opcode::Cos, Reads::Texel, Writes::Result},
    {Opcode::Sin, Reads::Texel, Writes::Result},
    {Opcode::Channel, Reads::Texel, Writes::Result},
    {Opcode::MergeRgba, Reads::Texel, Writes::Result},
    {Opcode::Move, Reads::Texel, Writes::Result},
    {Opcode::Jump, Reads::Nothing, Writes::Nothing, Records::None, true},
    // The condition is the first texel of operand 0.
    {Opcode::JumpIfZero, Reads::Anywhere, Writes::Nothing, Records::None, true},
    // The records: the two implicit inputs, then one per argument.
    {Opcode::Call, Reads::Anywhere, Writes::Result, Records::ImmediatePlusTwo},
    {Opcode::TexCoord, Reads::Nothing, Writes::Result},
    {Opcode::Perlin, Reads::Anywhere, Writes::Result},
    {Opcode::Simplex, Reads::Anywhere, Writes::Result},
    {Opcode::WNoise, Reads::Anywhere, Writes::Result},
    {Opcode::BNoise, Reads::Anywhere, Writes::Result},
    {Opcode::ANoise, Reads::Anywhere, Writes::Result},
    {Opcode::Cells1, Reads::Anywhere, Writes::Result},
    {Opcode::Cells2, Reads::Anywhere, Writes::Result},
    {Opcode::Cells3, Reads::Anywhere, Writes::Result},
    {Opcode::Crystal, Reads::Anywhere, Writes::Result},
    {Opcode::GradientLinear, Reads::Anywhere, Writes::Result},
    {Opcode::GradientMap, Reads::Anywhere, Writes::Result},
    {Opcode::Shape, Reads::Anywhere, Writes::Result},
    {Opcode::Polygon, Reads::Anywhere, Writes::Result},
    {Opcode::MeshMap, Reads::Anywhere, Writes::Result},
    {Opcode::PixelNoise, Reads::Anywhere, Writes::Result},
    {Opcode::FractalNoise, Reads::Anywhere, Writes::Result},
    {Opcode::DirectionalBlur, Reads::Anywhere, Writes::Result},
    {Opcode::SlopeBlur, Reads::Anywhere, Writes::Result},
    {Opcode::DirectionalWarp, Reads::Anywhere, Writes::Result},
    {Opcode::Warp, Reads::Anywhere, Writes::Result},
    {Opcode::HeightToNormal, Reads::Neighbours, Writes::Result},
    {Opcode::Levels, Reads::Anywhere, Writes::Result},
    {Opcode::Transform2d, Reads::Anywhere, Writes::Result},
    {Opcode::Curvature, Reads::Anywhere, Writes::Result},
    {Opcode::Mirror, Reads::Anywhere, Writes::Result},
    {Opcode::Distance, Reads::Anywhere, Writes::Result},
    {Opcode::Dilation, Reads::Anywhere, Writes::Result},
    {Opcode::FlipNormals, Reads::Texel, Writes::Result},
    {Opcode::CartesianToPolar, Reads::Anywhere, Writes::Result},
    {Opcode::PolarToCartesian, Reads::Anywhere, Writes::Result},
    {Opcode::TileSampler, Reads::Anywhere, Writes::Result, Records::Two},
    {Opcode::Fill, Reads::Anywhere, Writes::Result},
    {Opcode::FillToSize, Reads::Anywhere, Writes::Result},
    {Opcode::FillToGradient, Reads::Anywhere, Writes::Result},
    {Opcode::FillToPosition, Reads::Anywhere, Writes::Result},
    {Opcode::FillToColor, Reads::Anywhere, Writes::Result},
    {Opcode::FillToRandom, Reads::Anywhere, Writes::Result},
    {Opcode::FillMapper, Reads::Anywhere, Writes::Result, Records::One},
    {Opcode::EffectTexture, Reads::Effect, Writes::Result},
    {Opcode::MergeLayerProjected, Reads::ProjectedLayers, Writes::RecordResults, Records::Immediate, false, true},
    {Opcode::MergeLayerPainted, Reads::Layers, Writes::RecordResults, Records::Immediate, false, true},
    {Opcode::DisplacementToNormal, Reads::Neighbours, Writes::Result, Records::None, false, true},
    {Opcode::Mix, Reads::Texel, Writes::Result},
    {Opcode::PreviewBlock, Reads::Nothing, Writes::Nothing},
};

// Reading anywhere is the widest claim a row can make, so the region plan gives up once such an
// instruction reads a register that depends on the change. The other fields keep their defaults:
// no records, no branch, not drawn by region.
const OpcodeAccess Unknown = {Opcode(Designer::OpcodeCount), Reads::Anywhere, Writes::Result};

}

const OpcodeAccess& OpcodeAccess::of(Opcode op) {
  // The position is the key: 0 gives the Nop row and 1 the StoreOutput row. A row inserted out of
  // place would shift the classification of the opcodes after it, and nothing here would notice.
  const size_t i = size_t(op);
  // The bound is the number of rows, not OpcodeCount, so an opcode number that has no row yet
  // falls back instead of reading past the array.
  return i < std::size(Table) ? Table[i] : Unknown;
}

// The span views the static array, so it stays valid as long as the program runs.
std::span<const OpcodeAccess> OpcodeAccess::table() { return Table; }

// The op is not checked: for another instruction the immediate means something else and the result
// says nothing.
size_t OpcodeAccess::storedChannel(const Designer::MaterialBytecode::Instruction& ins) {
  // Count itself is already out of range, so an immediate equal to it gives Albedo, as any larger
  // one does.
  return ins.imm < TextureChannel::Count ? size_t(ins.imm) : size_t(TextureChannel::Albedo);
}

// The count leaves out the instruction itself and is not checked against the program's length. A
// caller must compare it with the code that remains before touching the records, as
// RegionPlan::make does.
uint64_t OpcodeAccess::recordCount(const Designer::MaterialBytecode::Instruction& ins) {
  switch(of(ins.op).records) {
  case Records::None:
    return 0;
  case Records::One:
    return 1;
  case Records::Two:
    return 2;
  case Records::Immediate:
    // A merge with an immediate of 3 owns three records, so the next instruction is 4 further on.
    return ins.imm;
  case Records::ImmediatePlusTwo:
    // A call with 3 arguments has 3 + 2 = 5 records and the next instruction is 6 further on; a
    // call without arguments still has two.
    return ins.imm + 2;
  }
  // Reached only when the field holds none of the enumerators. Without a default case, compilers
  // can warn about an enumerator the switch does not handle.
  return 0;
}
