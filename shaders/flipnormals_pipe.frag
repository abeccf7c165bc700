#version 450
#extension GL_GOOGLE_include_directive : require
// A normal map with its green channel inverted.
#include "unary.glsl"

void main() {
  vec4 x  = texture(targ0, texcoord);
  outColor = vec4(x.r, 1.0 - x.g, x.b, x.a);
}
