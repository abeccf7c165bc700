#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where the texture is below the constant (and not equal to it), else 0.
#include "binaryconst.glsl"
#include "compare.glsl"

void main() {
  outColor = lessThanValue(texture(targ0, texcoord), ubo.val);
}
