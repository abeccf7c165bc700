#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where the texture is above or equal to the constant, else 0.
#include "binaryconst.glsl"
#include "compare.glsl"

void main() {
  outColor = lessOrEqual(ubo.val, texture(targ0, texcoord));
}
