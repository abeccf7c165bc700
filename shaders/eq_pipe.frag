#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where two textures are equal (closer than 0.0001), else 0.
#include "binary.glsl"
#include "compare.glsl"

void main() {
  vec4 a   = texture(targ0, texcoord);
  vec4 b   = texture(targ1, texcoord);
  outColor = equalTo(a, b);
}
