#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where the first texture is below the second (and not equal to it), else 0.
#include "binary.glsl"
#include "compare.glsl"

void main() {
  outColor = lessThanValue(texture(targ0, texcoord), texture(targ1, texcoord));
}
