#version 450
#extension GL_GOOGLE_include_directive : require
// The full-screen quad, handing each pixel its position on screen.
#include "vertex.glsl"

layout(location = 0) out vec2 screen;

void main() {
  screen      = inPos.xy;
  gl_Position = vec4(inPos.xy, 0.0, 1.0);
}
