#include "designer/materialbytecode.h"

namespace Designer {

uint32_t MaterialBytecode::registerCount() const {
  uint32_t count = 0;
  for(const Instruction& ins : code)
    for(const Value& v : ins.operands)
      if(!v.isNone() && uint32_t(v.reg) + 1 > count)
        count = uint32_t(v.reg) + 1;
  return count;
}

bool MaterialBytecode::accepts(size_t argumentCount, uint8_t availableMaps) const {
  if(argumentCount != arguments.size())
    return false;
  if(availableMaps == 0)
    return true;
  return (meshMaps & availableMaps) == meshMaps;
}

}
