#version 450
#extension GL_GOOGLE_include_directive : require
// Seeds of the nearest-seed search: covered mask texels point at themselves.
#include "floodpass.glsl"

layout(location = 0) out vec4 outColor;

void main() {
  vec2 texcoord = pixelCentre(gl_FragCoord.xy);
  outColor = texture(mask, texcoord).r > 0.0 ? vec4(texcoord, 1.0, 1.0) : vec4(0.0);
}
