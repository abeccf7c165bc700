#version 450
#extension GL_GOOGLE_include_directive : require
// Dilation from the nearest-seed search: a texel whose nearest covered texel lies within
// size.x pixels (across the wrap) takes its colour; the others keep their own.
#include "tiled.glsl"

layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D seeds;

layout(push_constant) uniform UboDilation {
  vec2 size;
  vec2 texSize;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 s = texture(seeds, texcoord);
  vec2 d = tiledOffset(texcoord, s.xy) * ubo.texSize / ubo.size.x;
  if(s.z <= 0.0 || dot(d, d) > 1.0)
    outColor = texture(src, texcoord);
  else
    outColor = texture(src, s.xy);
}
