#version 450
#extension GL_GOOGLE_include_directive : require
// The square root of each component; negative values give 0.
#include "unary.glsl"

void main() {
  outColor = sqrt(max(texture(targ0, texcoord), vec4(0.0)));
}
