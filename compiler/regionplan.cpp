#include "compiler/regionplan.h"

#include "compiler/opcodeaccess.h"

#include <unordered_set>

using Reads  = OpcodeAccess::Reads;
using Writes = OpcodeAccess::Writes;

namespace {

// How far the normal of a painted displacement reads around a texel (one texel, filtered).
constexpr uint32_t DisplacementReach = 2;

}

RegionPlan RegionPlan::make(const Designer::MaterialBytecode& program, uint64_t from, const void* changed,
                            bool previews) {
  RegionPlan plan;
  const auto code = program.codeSpan();
  plan.clipped.assign(code.size(), 0);
  if(from >= code.size() || changed == nullptr)
    return plan;

  // Registers whose value depends on the change, and registers written by clipped passes
  // (complete only within the region).
  std::unordered_set<uint16_t> tainted, partial;
  const auto                   reg = [](const Designer::ValueId& v) { return v.reg; };
  const auto                   is  = [](const std::unordered_set<uint16_t>& s, const Designer::ValueId& v) {
    return !v.isNone() && s.count(v.reg) != 0;
  };

  for(uint64_t pc = from; pc < code.size();) {
    const auto&         ins     = code[pc];
    const OpcodeAccess& access  = OpcodeAccess::of(ins.op);
    const uint64_t      records = OpcodeAccess::recordCount(ins);
    if(records >= code.size() - pc)
      return plan;
    if(access.branches)
      return plan;
    if(access.writes == Writes::Nothing || access.writes == Writes::Output) {
      // Stored values are taken within the region only.
    } else if(access.reads == Reads::Effect) {
      if(ins.imm == uint64_t(reinterpret_cast<uintptr_t>(changed)))
        tainted.insert(reg(ins.operands[0]));
    } else if(access.regionDrawn && access.writes == Writes::RecordResults) {
      // The mask and the value below are read texel for texel; a painted merge reads its layer
      // so too, a projected one through its transform.
      const bool projected = access.reads == Reads::ProjectedLayers;
      bool       dirty     = is(tainted, ins.operands[0]);
      for(uint64_t r = 1; r <= records; ++r) {
        const auto& rec = code[pc + r];
        if(projected && (is(tainted, rec.operands[2]) || is(partial, rec.operands[2])))
          return plan;
        dirty = dirty || is(tainted, rec.operands[1]) || is(tainted, rec.operands[2]);
      }
      for(uint64_t r = 1; r <= records; ++r) {
        partial.insert(reg(code[pc + r].operands[0]));
        if(dirty)
          tainted.insert(reg(code[pc + r].operands[0]));
      }
      plan.clipped[pc] = 1;
    } else if(access.regionDrawn && access.reads == Reads::Neighbours) {
      // The normal of a displacement: its height around each texel.
      if(is(partial, ins.operands[1]))
        return plan;
      if(is(tainted, ins.operands[1])) {
        tainted.insert(reg(ins.operands[0]));
        plan.reach = DisplacementReach;
      }
      partial.insert(reg(ins.operands[0]));
      plan.clipped[pc] = 1;
    } else {
      // Drawn whole: it must touch nothing partial, and take a change only texel for texel.
      bool dirty = false;
      for(uint64_t r = 0; r <= records; ++r)
        for(const auto& v : code[pc + r].operands) {
          if(is(partial, v))
            return plan;
          dirty = dirty || is(tainted, v);
        }
      if(dirty) {
        if(access.reads != Reads::Texel || records != 0)
          return plan;
        tainted.insert(reg(ins.operands[0]));
      }
    }
    if(previews && plan.clipped[pc] != 0 && ins.source != nullptr)
      return plan;
    pc += records + 1;
  }
  plan.possible = true;
  return plan;
}
