#version 450
#extension GL_GOOGLE_include_directive : require
// One random value per island: grey, or four of them drawn one after the other.
#include "fillmapping.glsl"

layout(push_constant) uniform Push {
  uint  grayscale;
  float disorder;
} push;

void main() {
  vec2 lo, hi;
  if(!islandBox(texcoord, lo, hi)) {
    outColor = vec4(0.0);
    return;
  }
  uint h = islandHash(lo, hi, push.disorder);
  if(push.grayscale != 0u) {
    outColor = vec4(floatConstruct(h));
    return;
  }
  vec4 v;
  for(int i = 0; i < 4; ++i) {
    v[i] = floatConstruct(h);
    h    = hash(h ^ 27u);
  }
  outColor = v;
}
