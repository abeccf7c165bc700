#version 450
#extension GL_GOOGLE_include_directive : require
// The environment behind the scene: the quad on the far plane.
#include "vertex.glsl"

layout(location = 0) out vec2 outPos;

void main() {
  outPos      = inPos.xy;
  gl_Position = vec4(inPos.xy, 1.0, 1.0);
}
