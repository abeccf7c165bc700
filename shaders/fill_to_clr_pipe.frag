#version 450
#extension GL_GOOGLE_include_directive : require
// Each island takes the colour found at the centre of its box.
#include "fillmapping.glsl"

layout(binding = 1) uniform sampler2D color;

void main() {
  vec2 lo, hi;
  if(!islandBox(texcoord, lo, hi)) {
    outColor = vec4(0.0);
    return;
  }
  // The coordinate is one per island: derivatives across an island's edge mean nothing.
  outColor = textureLod(color, fract((lo + hi) * 0.5), 0.0);
}
