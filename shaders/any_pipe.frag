#version 450
#extension GL_GOOGLE_include_directive : require
// 1 where some component is set (at least 0.0001 from zero), else 0.
#include "unary.glsl"

void main() {
  vec4 x  = texture(targ0, texcoord);
  outColor = vec4(any(greaterThanEqual(abs(x), vec4(0.0001))) ? 1.0 : 0.0);
}
