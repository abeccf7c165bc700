#version 450
#extension GL_GOOGLE_include_directive : require
// The constant minus the texture.
#include "binaryconst.glsl"

void main() {
  outColor = ubo.val - texture(targ0, texcoord);
}
