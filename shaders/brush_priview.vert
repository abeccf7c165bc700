#version 450
#extension GL_GOOGLE_include_directive : require
// The brush cursor: the quad turned in its plane by the brush angle.
#include "vertex.glsl"

layout(push_constant) uniform UboScene {
  mat4  viewProj;
  float angle;
} ubo;

layout(location = 0) out vec2 quadPos;

void main() {
  float c = cos(ubo.angle);
  float s = sin(ubo.angle);
  vec2  p = vec2(inPos.x * c - inPos.y * s, inPos.x * s + inPos.y * c);
  quadPos     = inPos.xy;
  gl_Position = ubo.viewProj * vec4(p, 0.0, 1.0);
}
