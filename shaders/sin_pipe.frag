#version 450
#extension GL_GOOGLE_include_directive : require
// The sine of each component, read in turns.
#include "unary.glsl"

void main() {
  outColor = sin(6.28318531 * texture(targ0, texcoord));
}
