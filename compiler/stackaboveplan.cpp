#include "compiler/stackaboveplan.h"

#include "compiler/opcodeaccess.h"
#include "designer/materialbytecodebuilder.h"
#include "gpu/layerblend.h"

#include <unordered_map>

using Designer::Opcode;
using Writes = OpcodeAccess::Writes;

namespace {

// The registers constant instructions set, with their values (a builder gives every value a
// register of its own).
std::unordered_map<uint16_t, Vec4> constants(std::span<const Designer::MaterialBytecode::Instruction> code) {
  std::unordered_map<uint16_t, Vec4> values;
  for(const auto& ins : code)
    if(ins.op == Opcode::Constant && !ins.operands[0].isNone())
      values[ins.operands[0].reg] = ins.imm4;
  return values;
}

bool capturable(LayerBlend mode, bool opaqueBelow) {
  switch(mode) {
  case LayerBlend::Normal:
    return true;
  case LayerBlend::Multiply:
  case LayerBlend::Screen:
    return opaqueBelow;
  default:
    return false;
  }
}

}

StackAbovePlan StackAbovePlan::make(const Designer::MaterialBytecode& program, uint64_t from,
                                    const std::array<Designer::ValueId, TextureChannel::Count>& stack) {
  StackAbovePlan plan;
  plan.stack      = stack;
  const auto code = program.codeSpan();
  plan.widened.assign(code.size(), 0);
  if(from > code.size())
    return plan;

  // Registers whose value follows the stack at `from`, with the channel they follow. A
  // channel's stack value is opaque when its default is: a blend over an opaque value keeps it so.
  std::unordered_map<uint16_t, size_t>    follows;
  std::array<bool, TextureChannel::Count> opaque = {};
  for(size_t c = 0; c < TextureChannel::Count; ++c) {
    opaque[c] = Designer::MaterialBytecode::Builder::channelDefaultValue(c).w == 1.f;
    if(!stack[c].isNone()) {
      if(follows.count(stack[c].reg) != 0)
        return plan; // one register for two channels
      follows[stack[c].reg] = c;
    }
  }
  const auto following = [&](const Designer::ValueId& v) { return !v.isNone() && follows.count(v.reg) != 0; };

  const auto                              blends = constants(code);
  std::array<bool, TextureChannel::Count> stored = {};
  plan.kind.fill(Fixed);
  for(uint64_t pc = from; pc < code.size();) {
    const auto&         ins     = code[pc];
    const OpcodeAccess& access  = OpcodeAccess::of(ins.op);
    const uint64_t      records = OpcodeAccess::recordCount(ins);
    if(records >= code.size() - pc)
      return plan;
    if(access.branches)
      return plan;
    if(access.writes == Writes::Nothing) {
      // Touches no register.
    } else if(access.writes == Writes::Output) {
      const size_t c = OpcodeAccess::storedChannel(ins);
      stored[c]      = true;
      if(following(ins.operands[0])) {
        if(follows.at(ins.operands[0].reg) != c)
          return plan;
        plan.kind[c] = ins.operands[0] == stack[c] ? Unchanged : Blended;
      }
    } else if(access.writes == Writes::RecordResults) {
      for(const auto& v : ins.operands)
        if(following(v))
          return plan; // the mask or the projection
      for(uint64_t r = 1; r <= records; ++r) {
        const auto&  rec     = code[pc + r];
        const size_t channel = size_t(rec.imm);
        if(following(rec.operands[2]) || following(rec.operands[3]))
          return plan;
        if(!following(rec.operands[1])) {
          follows.erase(rec.operands[0].reg);
          continue;
        }
        const size_t below = follows.at(rec.operands[1].reg);
        const auto   blend = rec.operands[3].isNone() ? blends.end() : blends.find(rec.operands[3].reg);
        if(below != channel || channel >= TextureChannel::Count || blend == blends.end() ||
           !(blend->second.x >= 0.f && blend->second.x < float(LayerBlendCount)) ||
           !capturable(LayerBlend(uint8_t(blend->second.x)), opaque[channel]))
          return plan;
        plan.widened[pc + r]         = 1;
        follows[rec.operands[0].reg] = channel;
      }
    } else {
      for(uint64_t r = 0; r <= records; ++r)
        for(const auto& v : code[pc + r].operands)
          if(following(v))
            return plan;
    }
    pc += records + 1;
  }
  // A channel nothing stores keeps what it had; one whose stack value is never stored is not
  // the stack's.
  for(size_t c = 0; c < TextureChannel::Count; ++c)
    if(!stored[c])
      plan.kind[c] = Fixed;
  plan.possible = true;
  return plan;
}
