#include "compiler/materialexec.h"

int32_t MaterialExec::execMath(RunContext&, const Instruction&) {
  return Failed;
}
