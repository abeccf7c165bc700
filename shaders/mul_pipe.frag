#version 450
#extension GL_GOOGLE_include_directive : require
// The product of two textures.
#include "binary.glsl"

void main() {
  vec4 a   = texture(targ0, texcoord);
  vec4 b   = texture(targ1, texcoord);
  outColor = a * b;
}
