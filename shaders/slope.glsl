// The frame of the slope filters: they walk downhill on the map, one source pixel a step, for r
// steps and combine the centre with the samples met on the way (SLOPE_COMBINE).
#include "heightnormal.glsl"

layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D map;

layout(push_constant) uniform UboBlur {
  float r;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

// Downhill on the map, one source pixel long at most.
vec2 slopeDir() {
  vec3 n = heightNormal(map, texcoord, vec2(textureSize(map, 0)), 1.0);
  return -n.xy / vec2(textureSize(src, 0));
}
