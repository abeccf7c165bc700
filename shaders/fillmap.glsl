// The fill mapper: per island one of SOURCES source images, chosen by the island's random
// value, stretched over the island's box.
#include "fillmapping.glsl"

layout(binding = 1) uniform sampler2D texSrc0;
#if SOURCES > 1
layout(binding = 2) uniform sampler2D texSrc1;
#endif
#if SOURCES > 2
layout(binding = 3) uniform sampler2D texSrc2;
#endif
#if SOURCES > 3
layout(binding = 4) uniform sampler2D texSrc3;
#endif

layout(push_constant) uniform Push {
  float disorder;
} push;

void main() {
  vec2 lo, hi;
  if(!islandBox(texcoord, lo, hi) || hi.x == lo.x || hi.y == lo.y) {
    outColor = vec4(0.0);
    return;
  }
  vec2  s  = hi - lo;
  vec2  uv = (insideBox(texcoord, lo, hi) - lo) / s;
  // The derivatives follow from the box; the hardware's would jump at the island's edges.
  vec2  px = 1.0 / vec2(textureSize(fill, 0));
  vec2  dx = vec2(px.x / s.x, 0.0);
  vec2  dy = vec2(0.0, px.y / s.y);
  float d  = floatConstruct(islandHash(lo, hi, push.disorder));
#if SOURCES == 1
  outColor = textureGrad(texSrc0, uv, dx, dy);
#elif SOURCES == 2
  outColor = d > 0.5 ? textureGrad(texSrc1, uv, dx, dy) : textureGrad(texSrc0, uv, dx, dy);
#elif SOURCES == 3
  outColor = d > 0.66 ? textureGrad(texSrc2, uv, dx, dy)
           : d > 0.33 ? textureGrad(texSrc1, uv, dx, dy)
                      : textureGrad(texSrc0, uv, dx, dy);
#else
  outColor = d > 0.75 ? textureGrad(texSrc3, uv, dx, dy)
           : d > 0.5  ? textureGrad(texSrc2, uv, dx, dy)
           : d > 0.25 ? textureGrad(texSrc1, uv, dx, dy)
                      : textureGrad(texSrc0, uv, dx, dy);
#endif
}
