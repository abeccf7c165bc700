#version 450
#extension GL_GOOGLE_include_directive : require
// The object-space normal from [-1, 1] into [0, 1].
#include "bakeraster.glsl"

layout(location = 1) in vec3 objNormal;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4((normalize(objNormal) + 1.0) * 0.5, 1.0);
}
