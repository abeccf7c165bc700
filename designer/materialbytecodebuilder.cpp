#include "designer/materialbytecodebuilder.h"

#include <stdexcept>

namespace Designer {

MaterialBytecode::Builder::Builder(MaterialBytecode& bytecode) : target(&bytecode) {}

MaterialBytecode::Instruction& MaterialBytecode::Builder::append(uint8_t op) {
  Instruction& ins = target->code.emplace_back();
  ins.op = op;
  return ins;
}

ValueId MaterialBytecode::Builder::newRegister(uint8_t valueClass) {
  if(counter >= MaxRegisters)
    throw std::length_error("material program needs more than 65536 registers");
  ValueId id;
  id.valueClass = valueClass;
  id.reg        = uint16_t(counter);
  ++counter;
  return id;
}

ValueId MaterialBytecode::Builder::findOrAppend(std::vector<CachedConstant>& cache, uint8_t valueClass,
                                                const Vec4& v) {
  for(const CachedConstant& c : cache)
    if(c.value == v)
      return c.id;
  ValueId id = newRegister(valueClass);
  Instruction& ins = append(2);
  ins.imm4        = v;
  ins.operands[0] = id;
  if(branchDepth == 0)
    cache.push_back({id, v});
  return id;
}

ValueId MaterialBytecode::Builder::constant(const Vec4& v) { return findOrAppend(vectorConstants, 2, v); }

ValueId MaterialBytecode::Builder::textureConstant(const Vec4& v) { return findOrAppend(textureConstants, 4, v); }

ValueId MaterialBytecode::Builder::channelDefault(size_t channel) {
  static const Vec4 defaults[7] = {
    {166.f / 255.f, 166.f / 255.f, 166.f / 255.f, 1.f},
    {0.5f, 0.5f, 1.f, 1.f},
    {0.f, 0.f, 0.f, 1.f},
    {1.f, 1.f, 1.f, 1.f},
    {1.f, 1.f, 1.f, 1.f},
    {128.f / 255.f, 128.f / 255.f, 128.f / 255.f, 128.f / 255.f},
    {0.f, 0.f, 0.f, 1.f},
  };
  if(channel >= channelDefaults.size())
    throw std::out_of_range("invalid material channel");
  if(!channelDefaults[channel].isNone())
    return channelDefaults[channel];
  ValueId id = newRegister(4);
  Instruction& ins = append(2);
  ins.imm4        = defaults[channel];
  ins.operands[0] = id;
  channelDefaults[channel] = id;
  return id;
}

size_t MaterialBytecode::Builder::emitCall(const ProjectItem& item, const void* sourceNode,
                                           std::span<const ValueId> values, ValueId firstInput) {
  if(firstInput.isNone())
    firstInput = ValueId{1, 0, 0};

  const size_t at = nextPosition();
  {
    Instruction& call = append(31);
    call.item   = target->items.size();
    call.imm    = values.size();
    call.source = sourceNode;
  }
  target->items.push_back(item);

  append(0).operands[0] = firstInput;
  append(0).operands[0] = ValueId{1, 0, 1};
  for(size_t i = 0; i < values.size(); ++i) {
    Instruction& bind = append(0);
    bind.operands[0] = values[i];
    bind.imm         = i;
  }
  return at;
}

}
