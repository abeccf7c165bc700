/*
 * Converts packed texels between component types and counts, and squeezes opaque 8-bit pictures
 * into one or two channels. Conversion sorts each format into a component kind, then carries
 * components of differing kinds through float, with 16-bit floats handled bit by bit. Multi-byte
 * values move by memcpy, so texel pointers need no alignment.
 */
#include "platform/gfx/texelconversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tempest {

namespace {

enum class Kind { Unorm8, Unorm16, Half, Float };

Kind kindOf(TextureFormat f) {
  // This must come before the size switch: RGBA16F has two bytes per component, like the Unorm16
  // formats, and would be taken for one.
  if(f == TextureFormat::RGBA16F)
    return Kind::Half;
  switch(bytesPerComponent(f)) {
  case 1:
    return Kind::Unorm8;
  case 2:
    return Kind::Unorm16;
  default:
    return Kind::Float;
  }
}

float load(Kind k, const uint8_t* p) {
  switch(k) {
  case Kind::Unorm8:
    return float(*p) / 255.f;
  case Kind::Unorm16: {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return float(v) / 65535.f;
  }
  case Kind::Half: {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return halfToFloat(v);
  }
  case Kind::Float: {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  }
  return 0.f;
}

void store(Kind k, float v, uint8_t* p) {
  switch(k) {
  case Kind::Unorm8:
    *p = uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
    break;
  case Kind::Unorm16: {
    // lround takes halves away from zero: 0.5 scales to 32767.5 and is stored as 32768.
    const uint16_t x = uint16_t(std::lround(std::clamp(v, 0.f, 1.f) * 65535.f));
    std::memcpy(p, &x, 2);
    break;
  }
  case Kind::Half: {
    const uint16_t x = floatToHalf(v);
    std::memcpy(p, &x, 2);
    break;
  }
  case Kind::Float:
    std::memcpy(p, &v, 4);
    break;
  }
}

}

float halfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000) << 16;
  const uint32_t exp  = (h >> 10) & 0x1F;
  const uint32_t man  = h & 0x3FF;
  uint32_t       bits = 0;
  if(exp == 0) {
    if(man == 0) {
      bits = sign;
    } else {
      // Subnormal: scale up to a normal float.
      float f = std::ldexp(float(man), -24);
      std::memcpy(&bits, &f, 4);
      bits |= sign;
    }
  } else if(exp == 31) {
    // A zero mantissa here is infinity and any other is NaN; keeping the mantissa bits preserves
    // the difference.
    bits = sign | 0x7F800000u | (man << 13);
  } else {
    // 112 is the gap between the exponent biases 127 and 15: 0x3C00 has exponent 15, which becomes
    // 127, giving 1.0.
    bits = sign | ((exp + 112) << 23) | (man << 13);
  }
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

uint16_t floatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  const uint32_t exp  = (bits >> 23) & 0xFF;
  uint32_t       man  = bits & 0x7FFFFF;
  // A NaN gets one fixed mantissa bit, because merely shifting its payload down could leave zero,
  // which means infinity.
  if(exp == 0xFF)
    return uint16_t(sign | 0x7C00 | (man ? 0x200 : 0));
  const int e = int(exp) - 127 + 15;
  if(e >= 31)
    return uint16_t(sign | 0x7C00);
  if(e <= 0) {
    // Such values are below 2^-25, less than half the smallest subnormal, so they round to a
    // signed zero.
    if(e < -10)
      return sign;
    // Half subnormals have no implicit leading one, so it is made explicit before shifting. For
    // 2^-24, e is -9 and the shift 23, which leaves 1, the smallest subnormal.
    man |= 0x800000;
    const int      shift = 14 - e;
    uint32_t       half  = man >> shift;
    const uint32_t rest  = man & ((1u << shift) - 1);
    const uint32_t mid   = 1u << (shift - 1);
    // Ties go to the even neighbour. A carry to 0x400 is correct as it stands: that is the
    // smallest normal half.
    if(rest > mid || (rest == mid && (half & 1)))
      ++half;
    return uint16_t(sign | half);
  }
  uint32_t       half = (uint32_t(e) << 10) | (man >> 13);
  const uint32_t rest = man & 0x1FFF;
  if(rest > 0x1000 || (rest == 0x1000 && (half & 1)))
    ++half; // may carry into the exponent, which rounds up to the next power of two or infinity
  return uint16_t(sign | half);
}

void convertTexels(TextureFormat from, const void* src, TextureFormat to, void* dst, size_t count) {
  const Kind     kf = kindOf(from);
  const Kind     kt = kindOf(to);
  const uint32_t cf = componentCount(from);
  const uint32_t ct = componentCount(to);
  const uint32_t bf = bytesPerComponent(from);
  const uint32_t bt = bytesPerComponent(to);
  auto*          s  = static_cast<const uint8_t*>(src);
  auto*          d  = static_cast<uint8_t*>(dst);

  // Compares kind and count rather than the format itself, so Depth16 and R16 also copy straight
  // across.
  if(kf == kt && cf == ct) {
    std::memcpy(dst, src, count * cf * bf);
    return;
  }
  // The value 1 is encoded once in the target kind; four bytes hold the widest component.
  uint8_t one[4];
  store(kt, 1.f, one);
  for(size_t i = 0; i < count; ++i) {
    const uint8_t* sp = s + i * cf * bf;
    uint8_t*       dp = d + i * ct * bt;
    for(uint32_t c = 0; c < ct; ++c) {
      if(c < cf) {
        if(kf == kt)
          std::memcpy(dp + c * bt, sp + c * bf, bt);
        else
          store(kt, load(kf, sp + c * bf), dp + c * bt);
      } else if(c == 3) {
        // Only the fourth component defaults to one: an RG8 texel (10, 20) becomes (10, 20, 0,
        // 255) in RGBA8.
        std::memcpy(dp + c * bt, one, bt);
      } else {
        std::memset(dp + c * bt, 0, bt);
      }
    }
  }
}

PackedTexels packOpaqueRgba8(const uint8_t* rgba, size_t count) {
  bool grey = true;
  for(size_t i = 0; i < count; ++i) {
    const uint8_t* t = rgba + 4 * i;
    if(t[3] != 255 || t[0] != t[1])
      return {};
    // Red and green are already known to be equal, so comparing blue with red settles greyness.
    grey = grey && t[2] == t[0];
  }
  PackedTexels out;
  if(grey) {
    out.format = TextureFormat::R8;
    out.read   = {ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::Identity};
    out.texels.resize(count);
    for(size_t i = 0; i < count; ++i)
      out.texels[i] = rgba[4 * i];
  } else {
    out.format = TextureFormat::RG8;
    // Alpha can stay Identity because a format without alpha reads as 1. A texel (7, 7, 9, 255) is
    // stored as 7, 9.
    out.read   = {ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::G, ComponentSwizzle::Identity};
    out.texels.resize(2 * count);
    for(size_t i = 0; i < count; ++i) {
      out.texels[2 * i]     = rgba[4 * i];
      out.texels[2 * i + 1] = rgba[4 * i + 2];
    }
  }
  return out;
}

}
