// What the fill-mapping programs share: the island box of a texel of the converged island
// search, in texture coordinates, and the island's random value.
#include "fillbox.glsl"
#include "procedural.glsl"

layout(binding = 0) uniform sampler2D fill;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

// The box of the island the texel at tc belongs to; false for an uncovered texel. A box that
// went round the whole texture (it starts one texture before the edge and reaches more than two
// textures on) covers the texture once.
bool islandBox(vec2 tc, out vec2 lo, out vec2 hi) {
  vec2 size = vec2(textureSize(fill, 0));
  vec4 b    = unpackBox(texture(fill, tc), size);
  lo        = b.xy / size;
  hi        = b.zw / size;
  if(isEmptyBox(b))
    return false;
  if(b.x == -size.x && b.z - b.x > 2.0 * size.x) {
    lo.x = 0.0;
    hi.x = 1.0;
  }
  if(b.y == -size.y && b.w - b.y > 2.0 * size.y) {
    lo.y = 0.0;
    hi.y = 1.0;
  }
  return true;
}

// The texel's coordinate moved by whole textures so that it lies inside a box that reaches
// across an edge.
vec2 insideBox(vec2 tc, vec2 lo, vec2 hi) {
  tc += vec2(lessThan(tc, lo)) - vec2(greaterThan(tc, hi));
  return tc;
}

// The hash of the island's box, moved so that its centre lies in [0, 1) and counted in whole
// pixels, and of the disorder: the same on every texel of the island and for every copy of the
// island one texture further.
uint islandHash(vec2 lo, vec2 hi, float disorder) {
  vec2  size  = vec2(textureSize(fill, 0));
  vec2  c     = (lo + hi) * 0.5;
  vec2  shift = fract(c) - c;
  ivec4 px    = ivec4(vec4(lo + shift, hi + shift) * size.xyxy);
  uint  h     = 0u;
  h = hash(uint(px.x) ^ h);
  h = hash(uint(px.y) ^ h);
  h = hash(uint(px.z) ^ h);
  h = hash(uint(px.w) ^ h);
  h = hash(floatBitsToUint(disorder) ^ h);
  return h;
}
