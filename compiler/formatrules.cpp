/*
 * Both rule functions start from the input formats, override just the fields the opcode dictates,
 * and apply the clamp last, so that it has the final word over the opcode's choice.
 */
#include "compiler/formatrules.h"

#include <algorithm>

using Designer::Opcode;

namespace FormatRules {

void clampFormat(PixelFormat& f) {
  f.bits    = std::min<uint8_t>(f.bits, 16);
  f.isFloat = false;
}

PixelFormat twoInput(Opcode op, const PixelFormat& a, const PixelFormat& b, bool clamp) {
  PixelFormat r = PixelFormat::max(a, b);
  switch(op) {
  case Opcode::Add:
  case Opcode::Div:
    r.bits = 32;
    break;
  case Opcode::Sub:
    r.bits    = 32;
    r.isFloat = true;
    break;
  case Opcode::Mul:
    break;
  case Opcode::Dot:
    r.components = 1;
    break;
  case Opcode::Diff:
    r.isFloat = false;
    break;
  default: // comparisons
    r.bits    = 1;
    r.isFloat = false;
    break;
  }
  // Must follow the switch: the 32 bits set for Add come down to 16 here, and the float flag set
  // for Sub is dropped again.
  if(clamp)
    clampFormat(r);
  return r;
}

PixelFormat oneInput(Opcode op, PixelFormat r, bool clamp) {
  switch(op) {
  case Opcode::Normalize:
  case Opcode::Fract:
    r.bits = 16;
    break;
  case Opcode::All:
  case Opcode::Any:
    r.bits       = 1;
    r.components = 1;
    r.isFloat    = false;
    break;
  case Opcode::Abs:
    r.isFloat = false;
    break;
  case Opcode::Cos:
  case Opcode::Sin:
    r.bits    = 32;
    r.isFloat = true;
    break;
  default:
    break;
  }
  if(clamp)
    clampFormat(r);
  return r;
}

}
