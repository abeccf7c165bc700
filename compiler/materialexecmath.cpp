/*
 * Carries out a program's arithmetic: execMath reads the operand registers, settles the result's
 * format and leaves a constant or a texture in the register of operand 0. The format comes first
 * because the destination target is requested with it and the shortcuts compare existing textures
 * against it. Those shortcuts, in addition and in mix, reuse an input that registers->diesHere
 * reports as finished and hand it over with moveRegister. On the GPU path the clamp flag has no
 * pass of its own; it acts only through the chosen format.
 */
#include "compiler/materialexec.h"

#include "compiler/formatrules.h"
#include "compiler/materialmath.h"
#include "platform/core/fatalerror.h"

#include <algorithm>

// The per-pixel maths: two-input operations and comparisons (ops 4 to 15), one-input
// operations (16 to 25) and mix (75). Constants fold on the processor; otherwise one GPU pass
// chosen by which inputs are textures.

namespace {

using Designer::Opcode;
using Designer::ValueId;
using Vec4 = GpuValue::Vec4;

PixelFormat formatOfSlot(const GpuValue& v) {
  return v.isTexture() ? PixelFormat::fromTexture(v.texture()) : PixelFormat::fromColor(v.constantValue());
}

// Drawing onto an existing texture or handing it on can change neither its storage format nor its
// size, so all three must already match the wanted result.
bool sameShape(const Tempest::Texture2d& t, Tempest::TextureFormat format, const PixelFormat& f) {
  return t.format() == format && int32_t(t.w()) == f.width && int32_t(t.h()) == f.height;
}

}

// The tests run in order and the first match wins. Adding zero keeps the other input's format,
// while multiplying by zero takes the format of the zero itself, since nothing of the other input
// survives.
PixelFormat MaterialExec::twoInputFormat(Designer::Opcode op, const GpuValue& a, const GpuValue& b, bool clamp) {
  const PixelFormat f1 = formatOfSlot(a);
  const PixelFormat f2 = formatOfSlot(b);
  PixelFormat       r;
  // Zeros and ones known in advance keep the other input's format.
  if(op == Opcode::Add && a.isZero())
    r = f2;
  else if(op == Opcode::Add && b.isZero())
    r = f1;
  else if(op == Opcode::Sub && a.isOne() && !f2.isFloat && f2.bits <= 16) {
    // For 1 - b the merged format supplies the rest, but the depth is b's alone: an 8-bit b gives
    // an 8-bit result, whatever depth the constant 1 would ask for.
    r         = PixelFormat::max(f1, f2);
    r.bits    = f2.bits;
    r.isFloat = false;
  } else if(op == Opcode::Sub && b.isZero())
    r = f1;
  else if(op == Opcode::Mul && a.isZero())
    r = f1;
  else if(op == Opcode::Mul && (b.isZero() || a.isOne()))
    r = f2;
  else if(op == Opcode::Mul && b.isOne())
    r = f1;
  else
    return FormatRules::twoInput(op, f1, f2, clamp);
  // Only the shortcuts above reach this point; FormatRules::twoInput was given the flag and has
  // already returned.
  if(clamp)
    FormatRules::clampFormat(r);
  return r;
}

int32_t MaterialExec::execMath(RunContext&, const Instruction& ins) {
  // Mix has to be picked out first: its number, 75, is above Normalize, so the range test below
  // would take it for a one-input operation.
  if(ins.op == Opcode::Mix) {
    mix(ins);
    return Done;
  }
  const uint8_t op    = uint8_t(ins.op);
  // Only the low byte of imm is the flag: 0x101 clamps, 0x100 does not.
  const bool    clamp = (ins.imm & 0xff) != 0;
  // This relies on the numeric order of the opcodes, with the one-input operations starting at
  // Normalize. An operation added to the enum must keep to that split.
  if(op >= uint8_t(Opcode::Normalize)) {
    unaryOp(ins, clamp);
    return Done;
  }

  GpuValue& a = value(ins.operands[1]);
  GpuValue& b = value(ins.operands[2]);
  if(!a.isTexture() && !b.isTexture()) {
    // The fold finishes in a local before constantResult is called, so the destination may be the
    // same register as an input.
    const Vec4 r = MaterialMath::foldTwoInput(ins.op, a.constantValue(), b.constantValue(), clamp);
    std::copy(r.begin(), r.end(), constantResult(ins.operands[0]));
    return Done;
  }
  const PixelFormat R = twoInputFormat(ins.op, a, b, clamp);
  if(a.isTexture() && b.isTexture())
    twoInputTexTex(ins, R);
  else if(a.isTexture())
    twoInputTexConst(ins, R);
  else
    twoInputConstTex(ins, R);
  return Done;
}

namespace {

// One pass of ops add .. gequal; a and b are each a texture or a constant, in instruction
// order: the pass runner has every combination.
template <class A, class B>
void twoInputPass(GpuExec& exec, Opcode op, RenderTarget& t, const A& a, const B& b) {
  switch(op) {
  case Opcode::Add:
    exec.add(t, a, b);
    break;
  case Opcode::Sub:
    exec.sub(t, a, b);
    break;
  case Opcode::Mul:
    exec.mul(t, a, b);
    break;
  case Opcode::Div:
    exec.div(t, a, b);
    break;
  case Opcode::Dot:
    exec.dot(t, a, b);
    break;
  case Opcode::Diff:
    exec.diff(t, a, b);
    break;
  case Opcode::Eq:
    exec.eq(t, a, b);
    break;
  case Opcode::NEq:
    exec.neq(t, a, b);
    break;
  case Opcode::Less:
    exec.less(t, a, b);
    break;
  case Opcode::LEqual:
    exec.leq(t, a, b);
    break;
  case Opcode::Greater:
    exec.greater(t, a, b);
    break;
  case Opcode::GEqual:
    exec.geq(t, a, b);
    break;
  default:
    fatalError("unreachable code");
  }
}

}

void MaterialExec::twoInputTexTex(const Instruction& ins, const PixelFormat& R) {
  const ValueId dst = ins.operands[0];
  const ValueId s1  = ins.operands[1];
  const ValueId s2  = ins.operands[2];
  // Addition alone qualifies because either input may serve as the base. Both operands in one
  // register are excluded, since the pass would then read the texture it draws into.
  if(ins.op == Opcode::Add && s1.reg != s2.reg) {
    // A dying input of the result's exact shape takes the other one added onto it.
    const Tempest::TextureFormat format = R.textureFormat(ctx.attachmentFormats);
    for(const auto& [into, other] : {std::pair{s1, s2}, std::pair{s2, s1}}) {
      GpuValue& v = value(into);
      if(registers->diesHere(into) && sameShape(v.texture(), format, R)) {
        premultiply(v.target(), value(other).texture(), 1.f);
        // The move follows the draw because v still refers to the register of the input being
        // drawn onto.
        moveRegister(dst, into);
        return;
      }
    }
  }
  // The handles are taken before targetForFormat touches the destination, so the pass does not
  // depend on what the source registers hold afterwards.
  const Tempest::Texture2d a = value(s1).texture();
  const Tempest::Texture2d b = value(s2).texture();
  twoInputPass(*this, ins.op, targetForFormat(dst, R), a, b);
}

void MaterialExec::twoInputTexConst(const Instruction& ins, const PixelFormat& R) {
  const Tempest::Texture2d a = value(ins.operands[1]).texture();
  const Vec4               c = value(ins.operands[2]).constantValue();
  twoInputPass(*this, ins.op, targetForFormat(ins.operands[0], R), a, c);
}

void MaterialExec::twoInputConstTex(const Instruction& ins, const PixelFormat& R) {
  const Vec4               c = value(ins.operands[1]).constantValue();
  const Tempest::Texture2d b = value(ins.operands[2]).texture();
  // The constant stays on the left: 1 - b and b - 1 differ, as do the two orders of a division or
  // a less-than.
  twoInputPass(*this, ins.op, targetForFormat(ins.operands[0], R), c, b);
}

void MaterialExec::unaryOp(const Instruction& ins, bool clamp) {
  GpuValue& x = value(ins.operands[1]);
  if(!x.isTexture()) {
    const Vec4 r = MaterialMath::foldUnary(ins.op, x.constantValue(), clamp);
    std::copy(r.begin(), r.end(), constantResult(ins.operands[0]));
    return;
  }
  const PixelFormat        R   = FormatRules::oneInput(ins.op, PixelFormat::fromTexture(x.texture()), clamp);
  const Tempest::Texture2d src = x.texture();
  RenderTarget&            t   = targetForFormat(ins.operands[0], R);
  // The calls below are the executor's own passes, which take a target and a texture, not the
  // functions of the maths library.
  switch(ins.op) {
  case Opcode::Normalize:
    normalize(t, src);
    break;
  case Opcode::Sqrt:
    sqrt(t, src);
    break;
  case Opcode::All:
    all(t, src);
    break;
  case Opcode::Any:
    any(t, src);
    break;
  case Opcode::Fract:
    fract(t, src);
    break;
  case Opcode::Floor:
    floor(t, src);
    break;
  case Opcode::Ceil:
    ceil(t, src);
    break;
  case Opcode::Abs:
    abs(t, src);
    break;
  case Opcode::Cos:
    cos(t, src);
    break;
  case Opcode::Sin:
    sin(t, src);
    break;
  default:
    fatalError("unreachable code");
  }
}

// The factor weighs the first input: the result is x * f + y * (1 - f). With x = 0.8, y = 0.4 and
// f = 0.25 that is 0.2 + 0.3 = 0.5.
void MaterialExec::mix(const Instruction& ins) {
  const ValueId dst = ins.operands[0];
  const ValueId xs  = ins.operands[1];
  const ValueId ys  = ins.operands[2];
  GpuValue&     t   = value(ins.operands[3]);
  if(!t.isTexture() && !value(xs).isTexture() && !value(ys).isTexture()) {
    // Constants only: no GPU work, like every other operation on constants.
    const Vec4 x = value(xs).constantValue(), y = value(ys).constantValue(), f = t.constantValue();
    float*     r = constantResult(dst);
    for(size_t k = 0; k < 4; ++k)
      r[k] = x[k] * f[k] + y[k] * (1.f - f[k]);
    return;
  }
  if(!t.isTexture()) {
    const Vec4 f = t.constantValue();
    // The single pass takes one number as its factor, so the four components must agree and lie in
    // [0, 1]. A factor of (0.5, 0.5, 0.5, 1), or one with a NaN, goes to mixGeneral.
    if(f[0] == f[1] && f[1] == f[2] && f[2] == f[3] && f[0] >= 0.f && f[0] <= 1.f) {
      const Tempest::Texture2d X = value(xs).toTexture(*this);
      const Tempest::Texture2d Y = value(ys).toTexture(*this);
      PixelFormat              R = PixelFormat::max(PixelFormat::fromTexture(X), PixelFormat::fromTexture(Y));
      R.bits                     = std::min<uint8_t>(R.bits, 16);
      const auto format          = R.textureFormat(ctx.attachmentFormats);
      // A factor of 0 or 1 passes one input on: moved when it dies here, else copied.
      const auto passOn = [&](ValueId src, const Tempest::Texture2d& tex) {
        if(sameShape(tex, format, R) && registers->diesHere(src))
          moveRegister(dst, src);
        else
          copyAsIs(targetForFormat(dst, R), tex);
      };
      // Y goes before X in the blending pass because f[0] is the weight of X. The GpuExec
      // qualifier is needed there, as this class's own mix hides the inherited one.
      if(f[0] == 1.f)
        passOn(xs, X);
      else if(f[0] == 0.f)
        passOn(ys, Y);
      else
        GpuExec::mix(targetForFormat(dst, R), Y, X, f[0]);
      return;
    }
  }
  mixGeneral(ins);
}

void MaterialExec::mixGeneral(const Instruction& ins) {
  // Constants become 1x1 textures of their own; textures are used as they are.
  std::array<RenderTarget, 3>       solid;
  std::array<Tempest::Texture2d, 3> tex;
  for(size_t i = 0; i < 3; ++i) {
    GpuValue& v = value(ins.operands[1 + i]);
    if(v.isTexture()) {
      tex[i] = v.texture();
      continue;
    }
    // The array owns the targets made for constants and lives until the function ends, after the
    // last pass that reads them.
    solid[i] = RenderTarget(device, ctx.attachmentFormats, PixelFormat::fromColor(v.constantValue()));
    clear(solid[i], v.constantValue());
    tex[i] = solid[i].texture();
  }
  const auto& [x, y, t] = tex;
  // The factor counts towards the format here, unlike in the constant-factor path, which looks at
  // X and Y only and caps the depth at 16 bits.
  const PixelFormat R =
      PixelFormat::max3(PixelFormat::fromTexture(x), PixelFormat::fromTexture(y), PixelFormat::fromTexture(t));

  RenderTarget oneMinusT(device, Tempest::TextureFormat::RGBA16, t.w(), t.h());
  sub(oneMinusT, Vec4{1, 1, 1, 1}, t);
  RenderTarget xt(device, ctx.attachmentFormats, R);
  mul(xt, x, t);
  RenderTarget yt(device, ctx.attachmentFormats, R);
  mul(yt, y, oneMinusT.texture());
  // Both products have targets of their own, so the destination is requested only after x, y and t
  // have been read for the last time.
  add(targetForFormat(ins.operands[0], R), xt.texture(), yt.texture());
}
