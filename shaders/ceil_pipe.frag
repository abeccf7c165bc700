#version 450
#extension GL_GOOGLE_include_directive : require
// Each component rounded up.
#include "unary.glsl"

void main() {
  outColor = ceil(texture(targ0, texcoord));
}
