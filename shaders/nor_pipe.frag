#version 450
#extension GL_GOOGLE_include_directive : require
// The four components scaled to unit length; a vector too short to have a direction gives 0.
#include "unary.glsl"

void main() {
  vec4  x   = texture(targ0, texcoord);
  float len = length(x);
  outColor   = len < 0.0001 ? vec4(0.0) : x / len;
}
