#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where the texture is above the constant (and not equal to it), else 0.
#include "binaryconst.glsl"
#include "compare.glsl"

void main() {
  outColor = lessThanValue(ubo.val, texture(targ0, texcoord));
}
