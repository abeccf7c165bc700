#version 450
#extension GL_GOOGLE_include_directive : require
// The texture minus the constant.
#include "binaryconst.glsl"

void main() {
  outColor = texture(targ0, texcoord) - ubo.val;
}
