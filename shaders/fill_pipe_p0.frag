#version 450
#extension GL_GOOGLE_include_directive : require
// Start of the island search: every covered texel is the one-pixel box at its own position.
#include "floodpass.glsl"
#include "fillbox.glsl"

layout(location = 0) out vec4 outColor;

void main() {
  vec2 texcoord = pixelCentre(gl_FragCoord.xy);
  vec2 size = vec2(textureSize(mask, 0));
  vec2 at   = floor(texcoord * size);
  outColor  = texture(mask, texcoord).r > 0.0 ? packBox(vec4(at, at + 1.0), size) : vec4(0.0);
}
