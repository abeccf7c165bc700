#version 450
#extension GL_GOOGLE_include_directive : require
// The R component in all four.
#include "unary.glsl"

void main() {
  outColor = vec4(texture(targ0, texcoord).r);
}
