/*
 * Compiles a switch into jumps, so that only the chosen branch runs. The condition is emitted
 * first, then each branch writes to the same result register, and the jump targets are filled in
 * once the code they skip has been appended.
 */
#include "designer/condnode.h"

#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

PortSpan CondNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::vec1, "Condition"},
      {&Types::generic, "True"},
      {&Types::generic, "False"},
  };
  return ports;
}

PortSpan CondNode::outputs() const { return unlabelledGenericPorts(1); }

void CondNode::emitBranch(Builder& b, CompiledNode& self, size_t input, ValueId result) const {
  // An unconnected branch still writes the register, so the result is set on either path.
  if(!isConnected(self, input)) {
    auto& ins       = b.append(Opcode::Constant);
    ins.noThumbnail = 1;
    ins.operands[0] = result;
    ins.source      = this;
    return;
  }
  // Whatever the branch emits may be skipped at run time: keep its constants out of the
  // caches, and forget its values afterwards so that later readers emit them again.
  ++b.branchDepth;
  const ValueId v   = emitInput(b, self, input);
  auto&         ins = b.append(Opcode::Move);
  ins.noThumbnail   = 1;
  ins.operands[0]   = result;
  ins.operands[1]   = v;
  ins.source        = this;
  self.inputs[input].producer->resetOutputs();
  --b.branchDepth;
}

ValueId CondNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId c = emitScalarInput(b, self, 0, 0.f);

  const size_t jumpIfZero                  = b.nextPosition();
  b.append(Opcode::JumpIfZero).operands[0] = c;

  const ValueId r = b.newRegister(ValueClass::Texture);
  emitBranch(b, self, 1, r);

  const size_t jump = b.nextPosition();
  b.append(Opcode::Jump);
  // With the conditional jump at 10 and the closing jump at 15, a zero condition lands on 16,
  // where the False branch starts.
  b.instructions()[jumpIfZero].imm = jump + 1;

  emitBranch(b, self, 2, r);
  b.instructions()[jump].imm = b.nextPosition();
  return r;
}

}
