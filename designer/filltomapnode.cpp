/*
 * Emits a pair of records: a FillMapper instruction with the fill and the disorder, then a Nop
 * that carries the source textures, with a count linking the two.
 */
#include "designer/filltomapnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {

using Self = FillToMapNode;

// Port of sources[0]; sources[k] sits at 2 + k, so sources[3] is input 5, as in the table below.
constexpr size_t FirstSourceInput = 2;

// Sources are labelled from 1 and keyed from 0.
constexpr StoredField<Self> Fields[] = {
    {&Self::fill, 0, "fill"},       {&Self::disorder, 1, "disorder"}, {&Self::sources, 0, 2, "src0"},
    {&Self::sources, 1, 3, "src1"}, {&Self::sources, 2, 4, "src2"},   {&Self::sources, 3, 5, "src3"},
};

}

PortSpan FillToMapNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Fill"},    {&Types::vec1, "Disorder"},   {&Types::texture, "Source1"},
      {&Types::texture, "Source2"}, {&Types::texture, "Source3"}, {&Types::texture, "Source4"},
  };
  return ports;
}

std::span<const StoredField<FillToMapNode>> FillToMapNode::fields() { return Fields; }

ValueId FillToMapNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result    = b.newRegister(ValueClass::Texture);
  const ValueId fillValue = emitTextureInput(b, self, 0, fill, Vec4{0, 0, 0, 0});
  const ValueId dis       = emitScalarInput(b, self, 1, disorder);

  ValueId      values[4];
  const size_t n = emitPackedTextureInputs(b, self, FirstSourceInput, sources, values);

  FilterKit::append(b, Opcode::FillMapper, *this, result, {fillValue, dis}, n);
  // Must directly follow the FillMapper. With two sources present, the immediate is 2 and operands
  // 0 and 1 are filled; this record has no result, so the sources start at 0.
  auto& record = b.append(Opcode::Nop);
  for(size_t k = 0; k < n; ++k)
    record.operands[k] = values[k];
  return result;
}

}
