#version 450
#extension GL_GOOGLE_include_directive : require
// The dot product of a texture and a constant (all four components), in all four.
#include "binaryconst.glsl"

void main() {
  vec4 a   = texture(targ0, texcoord);
  vec4 b   = ubo.val;
  outColor = vec4(dot(a, b));
}
