#version 450
#extension GL_GOOGLE_include_directive : require
// The absolute difference of a texture and a constant.
#include "binaryconst.glsl"

void main() {
  vec4 a   = texture(targ0, texcoord);
  vec4 b   = ubo.val;
  outColor = abs(a - b);
}
