#version 450
#extension GL_GOOGLE_include_directive : require
// The constant divided by the texture.
#include "binaryconst.glsl"
#include "divide.glsl"

void main() {
  outColor = divide(ubo.val, texture(targ0, texcoord));
}
