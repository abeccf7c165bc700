/*
 * Evaluates material operations on constant colours on the processor. Both folds build their
 * result in a local value, clamp it last if asked and return it, so they share no state and can be
 * called in any order. The small helpers hold the edge cases of clamping, division and tolerance.
 */
#include "compiler/materialmath.h"

#include "platform/core/fatalerror.h"

#include <cmath>
#include <limits>

namespace MaterialMath {

using Designer::Opcode;

float saturate(float v) {
  // Written as a negation so that NaN, which fails every comparison, ends here; with v <= 0.f it
  // would fall through and come out as 1.
  if(!(v > 0.f))
    return 0.f;
  return v < 1.f ? v : 1.f;
}

// For -0.25 the floor is -1, which gives 0.75.
float fract(float v) { return v - std::floor(v); }

float divide(float a, float b) {
  // Only an exact zero is special, without the tolerance; 0 / 0 gives 0.
  if(b == 0.f)
    return a > 0.f ? 1.f : (a < 0.f ? -1.f : 0.f);
  return a / b;
}

bool isSet(float v) { return std::abs(v) >= Tolerance; }

Vec4 foldTwoInput(Opcode op, const Vec4& a, const Vec4& b, bool clamp) {
  Vec4 r = {};
  if(op == Opcode::Dot) {
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    r             = {d, d, d, d};
  } else {
    for(size_t c = 0; c < 4; ++c) {
      // All six comparisons share this test, so they agree: 0.50005 and 0.5 are equal, hence
      // neither less nor greater.
      const bool eq = std::abs(a[c] - b[c]) < Tolerance;
      float      v  = 0;
      switch(op) {
      case Opcode::Add:
        v = a[c] + b[c];
        break;
      case Opcode::Sub:
        v = a[c] - b[c];
        break;
      case Opcode::Mul:
        v = a[c] * b[c];
        break;
      case Opcode::Div:
        v = divide(a[c], b[c]);
        break;
      case Opcode::Diff:
        v = std::abs(a[c] - b[c]);
        break;
      case Opcode::Eq:
        v = eq ? 1.f : 0.f;
        break;
      case Opcode::NEq:
        v = eq ? 0.f : 1.f;
        break;
      case Opcode::Less:
        v = !eq && a[c] < b[c] ? 1.f : 0.f;
        break;
      case Opcode::LEqual:
        v = eq || a[c] < b[c] ? 1.f : 0.f;
        break;
      case Opcode::Greater:
        v = !eq && a[c] > b[c] ? 1.f : 0.f;
        break;
      case Opcode::GEqual:
        v = eq || a[c] > b[c] ? 1.f : 0.f;
        break;
      default:
        fatalError("unreachable code");
      }
      r[c] = v;
    }
  }
  if(clamp)
    for(float& v : r)
      v = saturate(v);
  return r;
}

Vec4 foldUnary(Opcode op, const Vec4& v, bool clamp) {
  Vec4 r = {};
  switch(op) {
  case Opcode::Normalize: {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    // A vector shorter than the tolerance stays all zero instead of being divided by almost
    // nothing. The length covers all four components.
    if(!(std::abs(n) < Tolerance))
      for(size_t c = 0; c < 4; ++c)
        r[c] = v[c] / n;
    break;
  }
  case Opcode::All:
  case Opcode::Any: {
    size_t set = 0;
    for(float c : v)
      set += isSet(c) ? 1 : 0;
    // The fourth component counts too: (1, 1, 1, 0) satisfies Any but not All.
    const bool on = op == Opcode::All ? set == 4 : set > 0;
    r             = on ? Vec4{1, 1, 1, 1} : Vec4{0, 0, 0, 0};
    break;
  }
  default:
    for(size_t c = 0; c < 4; ++c) {
      const float x = v[c];
      switch(op) {
      case Opcode::Sqrt:
        r[c] = x > 0.f ? std::sqrt(x) : 0.f;
        break;
      case Opcode::Fract:
        r[c] = fract(x);
        break;
      case Opcode::Floor:
        r[c] = std::floor(x);
        break;
      case Opcode::Ceil:
        r[c] = std::ceil(x);
        break;
      case Opcode::Abs:
        r[c] = std::abs(x);
        break;
      case Opcode::Cos:
        // The input is in whole turns, so 0.25 gives a cosine of about 0 and a sine of 1.
        r[c] = std::cos(x * 6.2831855f);
        break;
      case Opcode::Sin:
        r[c] = std::sin(x * 6.2831855f);
        break;
      default:
        fatalError("unreachable code");
      }
    }
    break;
  }
  if(clamp)
    for(float& c : r)
      c = saturate(c);
  return r;
}

}
