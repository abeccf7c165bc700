#pragma once

#include "designer/materialbytecode.h"

#include <cstddef>
#include <cstdint>
#include <span>

// What an instruction of each opcode reads and writes, and what follows it: the one place an
// opcode is classified for the passes that reason about programs without running them (the
// region and stack-above plans) and for the executor's walk over records.
struct OpcodeAccess {
    // Which texels of its register operands one texel of the result depends on.
    enum class Reads : uint8_t {
      Nothing,         // no register: immediates, items, the coordinates, or nothing at all
      Texel,           // the same texel of every operand
      Neighbours,      // the same texel and those a few texels around it
      Anywhere,        // any texel, or not known more closely
      Effect,          // no register: the texture of the painted effect the immediate names
      Layers,          // a merge: the mask (head) and each record's value below and layer, texel for texel
      ProjectedLayers, // as Layers, but each record's layer through the head's projection: any texel
    };
    enum class Writes : uint8_t {
      Nothing,       // no register and no output
      Result,        // operand 0
      RecordResults, // operand 0 of each record
      Output,        // the program's output channel the immediate names
    };
    // The records (instructions in the form of a nop) that follow the instruction and belong to it.
    enum class Records : uint8_t { None, One, Two, Immediate, ImmediatePlusTwo };

    Designer::Opcode op;
    Reads            reads;
    Writes           writes;
    Records          records  = Records::None;
    bool             branches = false; // may move the program counter elsewhere than the next instruction
    // A region's run can draw it within a rectangle of its result alone (a layer merge or the
    // normal of a painted displacement); every other instruction is drawn whole.
    bool regionDrawn = false;

    // The row of `op`; an opcode past the table's end reads anywhere and writes its result.
    static const OpcodeAccess& of(Designer::Opcode op);
    // Every row, in the order of the opcodes' numbers.
    static std::span<const OpcodeAccess> table();

    static uint64_t recordCount(const Designer::MaterialBytecode::Instruction& ins);
    // The output channel a store-output instruction writes: its immediate, or Albedo for one past
    // the last channel, as the evaluator runs it.
    static size_t storedChannel(const Designer::MaterialBytecode::Instruction& ins);
};
