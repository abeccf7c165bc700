#include "compiler/materialexec.h"

#include "platform/core/log.h"

// Mesh maps, iterative fills, paint-layer operations and calls of other programs are not run
// by this executor yet: a program that uses them fails instead of producing a wrong picture.

namespace {

int32_t unsupported(const Designer::MaterialBytecode::Instruction& ins) {
  Tempest::Log::e("material program: opcode ", int(ins.op), " is not supported yet");
  return MaterialExec::Failed;
}

}

int32_t MaterialExec::execMeshMap(RunContext&, const Instruction& ins) {
  return unsupported(ins);
}

int32_t MaterialExec::execFill(RunContext&, const Instruction& ins, const Instruction*) {
  return unsupported(ins);
}

int32_t MaterialExec::execLayer(RunContext&, const Instruction& ins, const Instruction*) {
  return unsupported(ins);
}

int32_t MaterialExec::execCall(RunContext&, const Instruction& ins, const Instruction*) {
  return unsupported(ins);
}
