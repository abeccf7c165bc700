#version 450
#extension GL_GOOGLE_include_directive : require
// The size of each island's box: the larger side (mode 0), its width (1) or its height (2).
#include "fillmapping.glsl"

layout(push_constant) uniform Push {
  int mode;
} push;

void main() {
  vec2 lo, hi;
  if(!islandBox(texcoord, lo, hi)) {
    outColor = vec4(0.0);
    return;
  }
  vec2  s    = hi - lo;
  int   mode = clamp(push.mode, 0, 2);
  float v    = mode == 0 ? max(s.x, s.y) : (mode == 1 ? s.x : s.y);
  outColor   = vec4(v);
}
