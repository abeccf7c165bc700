#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where the first texture is below or equal to the second, else 0.
#include "binary.glsl"
#include "compare.glsl"

void main() {
  outColor = lessOrEqual(texture(targ0, texcoord), texture(targ1, texcoord));
}
