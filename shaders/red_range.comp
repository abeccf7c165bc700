#version 450
// The least and the greatest red of a rectangle of a texture. Each invocation fetches a block
// of texels, each group folds its invocations' results in shared memory and adds them to the
// buffer with one atomic each. Floats are compared as unsigned integers whose order is theirs
// (sign bit set for the positive ones, every bit flipped for the negative ones); a NaN widens
// the range to everything.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D src;
layout(std430, binding = 1) buffer Range {
  uint lo;
  uint hi;
} range;
layout(push_constant) uniform Push {
  ivec4 rect; // x, y, width, height
} push;

const int Block = 4;

shared uint groupLo[64];
shared uint groupHi[64];

uint ordered(float v) {
  uint b = floatBitsToUint(v);
  return (b & 0x80000000u) != 0u ? ~b : (b | 0x80000000u);
}

void main() {
  uint  lo   = 0xFFFFFFFFu;
  uint  hi   = 0u;
  ivec2 base = push.rect.xy + ivec2(gl_GlobalInvocationID.xy) * Block;
  ivec2 end  = push.rect.xy + push.rect.zw;
  for(int y = 0; y < Block; ++y)
    for(int x = 0; x < Block; ++x) {
      ivec2 at = base + ivec2(x, y);
      if(any(greaterThanEqual(at, end)))
        continue;
      float r = texelFetch(src, at, 0).r;
      if(isnan(r)) {
        lo = 0u;
        hi = 0xFFFFFFFFu;
      } else {
        lo = min(lo, ordered(r));
        hi = max(hi, ordered(r));
      }
    }

  uint i     = gl_LocalInvocationIndex;
  groupLo[i] = lo;
  groupHi[i] = hi;
  barrier();
  for(uint step = 32u; step > 0u; step >>= 1u) {
    if(i < step) {
      groupLo[i] = min(groupLo[i], groupLo[i + step]);
      groupHi[i] = max(groupHi[i], groupHi[i + step]);
    }
    barrier();
  }
  if(i == 0u && groupLo[0] <= groupHi[0]) {
    atomicMin(range.lo, groupLo[0]);
    atomicMax(range.hi, groupHi[0]);
  }
}
