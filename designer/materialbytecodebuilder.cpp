/*
 * Builds a program by appending instructions to the target bytecode and numbering registers from
 * one rising counter. Constants are looked up in per-builder caches before a new one is emitted.
 * The bytecode is held by pointer and must outlive the builder.
 */
#include "designer/materialbytecodebuilder.h"

#include <iterator>
#include <stdexcept>

namespace Designer {

MaterialBytecode::Builder::Builder(MaterialBytecode& bytecode) : target(&bytecode) {}

MaterialBytecode::Instruction& MaterialBytecode::Builder::append(Opcode op) {
  Instruction& ins = target->code.emplace_back();
  ins.op           = op;
  return ins;
}

ValueId MaterialBytecode::Builder::newRegister(ValueClass valueClass) {
  // Tested before the narrowing cast: 65535 is the last number handed out, and 65536 would become
  // 0.
  if(counter >= MaxRegisters)
    throw std::length_error("material program needs more than 65536 registers");
  ValueId id;
  id.valueClass = valueClass;
  id.reg        = uint16_t(counter);
  ++counter;
  return id;
}

ValueId MaterialBytecode::Builder::findOrAppend(std::vector<CachedConstant>& cache, ValueClass valueClass,
                                                const Vec4& v) {
  // Compares values exactly. Vector and texture constants have separate caches, because a hit
  // returns the cached id with its value class.
  for(const CachedConstant& c : cache)
    if(c.value == v)
      return c.id;
  ValueId      id  = newRegister(valueClass);
  Instruction& ins = append(Opcode::Constant);
  ins.imm4         = v;
  ins.operands[0]  = id;
  // A constant made outside a branch has already run when later branch code reads it, so lookups
  // stay valid at any depth.
  if(branchDepth == 0)
    cache.push_back({id, v});
  return id;
}

ValueId MaterialBytecode::Builder::constant(const Vec4& v) {
  return findOrAppend(vectorConstants, ValueClass::Vector, v);
}

ValueId MaterialBytecode::Builder::textureConstant(const Vec4& v) {
  return findOrAppend(textureConstants, ValueClass::ColorTexture, v);
}

Vec4 MaterialBytecode::Builder::channelDefaultValue(size_t channel) {
  static const Vec4 defaults[7] = {
      {166.f / 255.f, 166.f / 255.f, 166.f / 255.f, 1.f},
      {0.5f, 0.5f, 1.f, 1.f},
      {0.f, 0.f, 0.f, 1.f},
      {1.f, 1.f, 1.f, 1.f},
      {1.f, 1.f, 1.f, 1.f},
      {128.f / 255.f, 128.f / 255.f, 128.f / 255.f, 128.f / 255.f},
      {0.f, 0.f, 0.f, 1.f},
  };
  if(channel >= std::size(defaults))
    throw std::out_of_range("invalid material channel");
  return defaults[channel];
}

ValueId MaterialBytecode::Builder::channelDefault(size_t channel) {
  if(channel >= channelDefaults.size())
    throw std::out_of_range("invalid material channel");
  // An empty class marks an entry not made yet; the register number cannot, since 0 is a valid
  // register.
  if(!channelDefaults[channel].isNone())
    return channelDefaults[channel];
  ValueId      id          = newRegister(ValueClass::ColorTexture);
  Instruction& ins         = append(Opcode::Constant);
  ins.imm4                 = channelDefaultValue(channel);
  ins.operands[0]          = id;
  channelDefaults[channel] = id;
  return id;
}

// Lays out a call as a Call instruction followed by Nop records that carry its operands. With two
// values it appends five instructions: the call at p, the implicit inputs at p+1 and p+2, and the
// values at p+3 and p+4 with imm 0 and 1. The records must stay directly behind the call, in this
// order.
size_t MaterialBytecode::Builder::emitCall(const ProjectItem& item, const void* sourceNode,
                                           std::span<const ValueId> values, ValueId firstInput) {
  // With no first input given, the caller's own input 0 is passed on.
  if(firstInput.isNone())
    firstInput = ValueId{ValueClass::Input, 0, 0};

  // A position is returned because the appends below may move the instructions and invalidate a
  // reference.
  const size_t at = nextPosition();
  {
    Instruction& call = append(Opcode::Call);
    // Read before the push below, so it is the index the new item will get; each call adds its own
    // entry, even for a repeated item.
    call.item         = target->items.size();
    call.imm          = values.size();
    call.source       = sourceNode;
  }
  target->items.push_back(item);

  append(Opcode::Nop).operands[0] = firstInput;
  append(Opcode::Nop).operands[0] = ValueId{ValueClass::Input, 0, 1};
  for(size_t i = 0; i < values.size(); ++i) {
    Instruction& bind = append(Opcode::Nop);
    bind.operands[0]  = values[i];
    bind.imm          = i;
  }
  return at;
}

}
