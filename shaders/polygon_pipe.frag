#version 450
#extension GL_GOOGLE_include_directive : require
// A regular polygon of `sides` sides in the middle of the texture, its sectors optionally pushed
// apart (explode) and shaded by the distance from the centre (gradMode 1 and 2).
#include "generator.glsl"

layout(push_constant) uniform Ubo {
  int   sides;
  float explode;
  int   gradMode;
  float rotation;
  float scale;
} ubo;

const float Pi = 3.14159265;

float polygon() {
  vec2 p = (texcoord - 0.5) / ubo.scale;
  if(p == vec2(0.0))
    return ubo.explode <= 0.0 ? 1.0 : 0.0;
  p         = p.yx;
  float c   = cos(ubo.rotation);
  float s   = sin(ubo.rotation);
  p         = vec2(p.x * c - p.y * s, p.x * s + p.y * c);
  float n_s = float(ubo.sides);

  float t      = (atan(p.y, p.x) / Pi + 1.0) / 2.0;
  float sector = floor(t * n_s) / n_s;
  float a      = ((sector + 0.5 / n_s) * 2.0 - 1.0) * Pi;
  vec2  n      = vec2(cos(a), sin(a));
  float maxLen = cos(Pi / n_s);
  float maxW   = sin(Pi / n_s);

  p         = 2.0 * p - n * ubo.explode;
  float len = dot(n, p);
  float w   = abs(dot(vec2(n.y, -n.x), p));
  if(len < 0.0 || len > maxLen || w > maxW * len / maxLen)
    return 0.0;
  if(ubo.gradMode == 1)
    return len / maxLen;
  if(ubo.gradMode == 2)
    return 1.0 - len / maxLen;
  return 1.0;
}

void main() {
  outColor = vec4(polygon());
}
