#include "compiler/materialexec.h"

int32_t MaterialExec::execImage(RunContext&, const Instruction&) {
  return Failed;
}

int32_t MaterialExec::execChannels(RunContext&, const Instruction&) {
  return Failed;
}

int32_t MaterialExec::execGenerator(RunContext&, const Instruction&) {
  return Failed;
}
