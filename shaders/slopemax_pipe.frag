#version 450
#extension GL_GOOGLE_include_directive : require
// The maximum of the source met walking downhill along the map.
#include "slope.glsl"

void main() {
  vec2 dir = slopeDir();
  vec4 v   = texture(src, texcoord);
  for(float x = 1.0; x <= ubo.r; x += 1.0)
    v = max(v, texture(src, texcoord + x * dir));
  outColor = v;
}
