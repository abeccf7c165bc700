/*
 * Appends instructions to `bc` and hands out result registers in rising order, so a test can write
 * a program as nested calls. op() returns its result as a Value that later calls take as input,
 * while store() and raw() append without taking a register. Code that fills a raw instruction's
 * result by hand must draw the number from `next`, or two results would share a register.
 */
#pragma once

// A bytecode written instruction by instruction, as a producer would leave it.

#include "designer/materialbytecode.h"

#include <cstdint>
#include <initializer_list>

namespace ZorvaTest {

class Program {
  public:
    using MaterialBytecode = Designer::MaterialBytecode;
    using Value            = MaterialBytecode::Value;
    using Opcode           = Designer::Opcode;
    using ValueClass       = Designer::ValueClass;

    explicit Program(size_t arguments = 0) {
      bc.arguments.resize(arguments);
      // Registers 0 and 1 stay reserved: three arguments occupy 2 to 4 and the first result gets
      // 5.
      next = uint16_t(arguments + 2);
    }

    static Value reg(uint16_t r) { return Value{r < 2 ? ValueClass::Input : ValueClass::Vector, 0, r}; }
    static Value argument(size_t i) { return Value{ValueClass::Input, 0, uint16_t(i + 2)}; }

    Value op(Opcode code, std::initializer_list<Value> inputs, uint64_t imm = 0, Vec4 imm4 = {}) {
      auto& ins       = bc.code.emplace_back();
      ins.op          = code;
      ins.imm         = imm;
      ins.imm4        = imm4;
      ins.operands[0] = Value{ValueClass::Vector, 0, next++};
      size_t slot     = 1;
      // Slot 0 holds the result, so inputs start at 1; the caller keeps the list within the
      // operand array.
      for(Value v : inputs)
        ins.operands[slot++] = v;
      return ins.operands[0];
    }
    Value constant(Vec4 v) { return op(Opcode::Constant, {}, 0, v); }
    void  store(Value v, uint64_t channel = 0) {
       auto& ins       = bc.code.emplace_back();
       ins.op          = Opcode::StoreOutput;
       ins.imm         = channel;
       ins.operands[0] = v;
    }
    // An instruction without a result register (a jump, a preview block, a record).
    MaterialBytecode::Instruction& raw(Opcode code, uint64_t imm = 0) {
      // Fill the returned instruction before appending another, since growing the code may move
      // it.
      auto& ins = bc.code.emplace_back();
      ins.op    = code;
      ins.imm   = imm;
      return ins;
    }
    size_t size() const { return bc.code.size(); }

    MaterialBytecode bc;
    uint16_t         next = 2;
};

}
