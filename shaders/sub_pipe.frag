#version 450
#extension GL_GOOGLE_include_directive : require
// The first texture minus the second.
#include "binary.glsl"

void main() {
  outColor = texture(targ0, texcoord) - texture(targ1, texcoord);
}
