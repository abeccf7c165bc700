#pragma once

#include "designer/opcode.h"
#include "gpu/pixelformat.h"

// The formats per-pixel operations give their results, from the formats of their inputs alone:
// what the interpreter uses once it has ruled out its shortcuts for zeros and ones, and what a
// whole function evaluated in one pass is inferred to produce. `clamp` keeps results unsigned
// and within 16 bits.
namespace FormatRules {

// Ops add .. gequal.
PixelFormat twoInput(Designer::Opcode op, const PixelFormat& a, const PixelFormat& b, bool clamp);
// Ops normalize .. sin.
PixelFormat oneInput(Designer::Opcode op, PixelFormat x, bool clamp);
void        clampFormat(PixelFormat& f);

}
