#version 450
#extension GL_GOOGLE_include_directive : require
// Levels with ranges read per pixel from five textures.
#include "levels.glsl"

layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D srcMin;
layout(binding = 2) uniform sampler2D srcMid;
layout(binding = 3) uniform sampler2D srcMax;
layout(binding = 4) uniform sampler2D dstMin;
layout(binding = 5) uniform sampler2D dstMax;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = levels(texture(src, texcoord), texture(srcMin, texcoord), texture(srcMid, texcoord),
                    texture(srcMax, texcoord), texture(dstMin, texcoord), texture(dstMax, texcoord));
}
