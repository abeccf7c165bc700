#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where a texture differs from a constant (by 0.0001 or more), else 0.
#include "binaryconst.glsl"
#include "compare.glsl"

void main() {
  vec4 a   = texture(targ0, texcoord);
  vec4 b   = ubo.val;
  outColor = 1.0 - equalTo(a, b);
}
