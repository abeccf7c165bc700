/*
 * Derives summary facts from a finished instruction list and checks whether a caller can supply
 * what the program needs. The check reads the mesh map bits that finalize gathers, so finalize has
 * to run first.
 */
#include "designer/materialbytecode.h"

#include "app/foundation/projectitem.h"

namespace Designer {

uint32_t MaterialBytecode::registerCount() const {
  uint32_t count = 0;
  for(const Instruction& ins : code)
    for(const Value& v : ins.operands)
      if(!v.isNone() && uint32_t(v.reg) + 1 > count)
        count = uint32_t(v.reg) + 1;
  return count;
}

bool MaterialBytecode::accepts(size_t argumentCount, uint8_t availableMaps) const {
  if(argumentCount != arguments.size())
    return false;
  // Zero switches the map check off; it does not mean that no maps are available.
  if(availableMaps == 0)
    return true;
  // Each needed bit must be present: needing 0b011 with 0b101 available leaves 0b001, so the
  // program is refused.
  return (meshMaps & availableMaps) == meshMaps;
}

}

namespace Designer {

void MaterialBytecode::finalize() {
  // The count adds to the field's current value, so a second run would double it.
  for(const Instruction& ins : code)
    if(ins.source != nullptr)
      ++previewCount;

  for(const Instruction& ins : code) {
    switch(ins.op) {
    case Opcode::StoreOutput:
      if(ins.imm < channelsWritten.size())
        channelsWritten[size_t(ins.imm)] = 1;
      break;
    case Opcode::MeshMap:
      // Map kinds past bit 7 do not fit the byte and are dropped.
      meshMaps |= uint8_t(1u << ((ins.imm & 0xff) % 32));
      break;
    case Opcode::Call:
      if(ins.item < items.size()) {
        const auto addCalleeMaps = [this](MaterialBytecode& callee) { meshMaps |= callee.meshMaps; };
        items[size_t(ins.item)].visit<MaterialBytecode>(addCalleeMaps);
      }
      break;
    default:
      break;
    }
  }
}

}
