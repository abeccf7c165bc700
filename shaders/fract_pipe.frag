#version 450
#extension GL_GOOGLE_include_directive : require
// The fractional part of each component.
#include "unary.glsl"

void main() {
  outColor = fract(texture(targ0, texcoord));
}
