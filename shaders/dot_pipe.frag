#version 450
#extension GL_GOOGLE_include_directive : require
// The dot product of two textures (all four components), in all four.
#include "binary.glsl"

void main() {
  vec4 a   = texture(targ0, texcoord);
  vec4 b   = texture(targ1, texcoord);
  outColor = vec4(dot(a, b));
}
