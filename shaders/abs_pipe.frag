#version 450
#extension GL_GOOGLE_include_directive : require
// The absolute value of each component.
#include "unary.glsl"

void main() {
  outColor = abs(texture(targ0, texcoord));
}
