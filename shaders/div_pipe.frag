#version 450
#extension GL_GOOGLE_include_directive : require
// The first texture divided by the second.
#include "binary.glsl"
#include "divide.glsl"

void main() {
  outColor = divide(texture(targ0, texcoord), texture(targ1, texcoord));
}
