#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where two textures differ (by 0.0001 or more), else 0.
#include "binary.glsl"
#include "compare.glsl"

void main() {
  vec4 a   = texture(targ0, texcoord);
  vec4 b   = texture(targ1, texcoord);
  outColor = 1.0 - equalTo(a, b);
}
