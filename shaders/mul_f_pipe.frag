#version 450
#extension GL_GOOGLE_include_directive : require
// The product of a texture and a constant.
#include "binaryconst.glsl"

void main() {
  vec4 a   = texture(targ0, texcoord);
  vec4 b   = ubo.val;
  outColor = a * b;
}
