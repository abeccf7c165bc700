#version 450
#extension GL_GOOGLE_include_directive : require
// The A component in all four.
#include "unary.glsl"

void main() {
  outColor = vec4(texture(targ0, texcoord).a);
}
