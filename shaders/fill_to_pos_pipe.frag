#version 450
#extension GL_GOOGLE_include_directive : require
// The centre of each island's box; uncovered texels read (0, 0, 0, 1).
#include "fillmapping.glsl"

void main() {
  vec2 lo, hi;
  if(!islandBox(texcoord, lo, hi)) {
    outColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  outColor = vec4(fract((lo + hi) * 0.5), 0.0, 0.0);
}
