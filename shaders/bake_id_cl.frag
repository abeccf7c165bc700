#version 450
#extension GL_GOOGLE_include_directive : require
// The vertex colour, opaque: the colour of each mesh part.
#include "bakeraster.glsl"

layout(location = 2) in vec4 vertexColor;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(vertexColor.rgb, 1.0);
}
