#version 450
#extension GL_GOOGLE_include_directive : require
// Looks each value up in a gradient: the gradient's first row at u = the value's red component.
#include "binary.glsl"

void main() {
  outColor = texture(targ1, vec2(texture(targ0, texcoord).r, 0.0));
}
