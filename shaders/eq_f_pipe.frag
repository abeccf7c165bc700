#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where a texture equals a constant (closer than 0.0001), else 0.
#include "binaryconst.glsl"
#include "compare.glsl"

void main() {
  vec4 a   = texture(targ0, texcoord);
  vec4 b   = ubo.val;
  outColor = equalTo(a, b);
}
