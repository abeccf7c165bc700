#version 450
#extension GL_GOOGLE_include_directive : require
// The texture divided by the constant.
#include "binaryconst.glsl"
#include "divide.glsl"

void main() {
  outColor = divide(texture(targ0, texcoord), ubo.val);
}
