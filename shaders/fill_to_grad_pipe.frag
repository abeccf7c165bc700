#version 450
#extension GL_GOOGLE_include_directive : require
// A linear ramp across each island's box, turned by the angle found at the box's centre and a
// random share of the variation.
#include "fillmapping.glsl"

layout(binding = 1) uniform sampler2D angle;

layout(push_constant) uniform Push {
  float angleMul;
  float angleVar;
  float mulByBbox;
  float disorder;
} push;

const float TwoPi = 6.28318530718;

void main() {
  vec2 lo, hi;
  if(!islandBox(texcoord, lo, hi)) {
    outColor = vec4(0.0);
    return;
  }
  vec2 s = hi - lo;
  if(s.x == 0.0 || s.y == 0.0) {
    outColor = vec4(0.0);
    return;
  }
  float rnd = floatConstruct(islandHash(lo, hi, push.disorder));
  float a   = (textureLod(angle, fract((lo + hi) * 0.5), 0.0).r * push.angleMul + (2.0 * rnd - 1.0) * push.angleVar) * TwoPi;
  vec2  p   = (insideBox(texcoord, lo, hi) - lo) / s - 0.5;
  float c = cos(a), sn = sin(a);
  float v  = c * p.x - sn * p.y + 0.5;
  outColor = vec4(mix(v, v * max(s.x, s.y), push.mulByBbox));
}
