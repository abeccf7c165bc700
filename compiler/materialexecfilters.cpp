#include "compiler/materialexec.h"

int32_t MaterialExec::execFilter(RunContext&, const Instruction&, const Instruction*) {
  return Failed;
}
