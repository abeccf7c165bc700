#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where the texture is below or equal to the constant, else 0.
#include "binaryconst.glsl"
#include "compare.glsl"

void main() {
  outColor = lessOrEqual(texture(targ0, texcoord), ubo.val);
}
