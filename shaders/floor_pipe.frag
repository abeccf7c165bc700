#version 450
#extension GL_GOOGLE_include_directive : require
// Each component rounded down.
#include "unary.glsl"

void main() {
  outColor = floor(texture(targ0, texcoord));
}
