/*
 * Ends a program by storing its single input as the result.
 */
#include "designer/funcreturn.h"

#include "designer/materialbytecodebuilder.h"

namespace Designer {

FuncReturn::FuncReturn() { setFlags(Compact); }

PortSpan FuncReturn::inputs() const {
  static const PortDesc ports[] = {{&Types::generic, "val"}};
  return ports;
}

ValueId FuncReturn::emit(Builder& b, CompiledNode& self) const {
  const ValueId v     = emitVec4Input(b, self, 0, Vec4{0, 0, 0, 0});
  // The input's code must come before the store that reads it; imm stays 0, which selects channel
  // 0.
  auto&         store = b.append(Opcode::StoreOutput);
  store.operands[0]   = v;
  return ValueId{};
}

}
