// Merges a painted layer texture into the stack, full screen.
layout(push_constant) uniform UboMerge {
  int   blendMode;
  float opacity;
} ubo;

layout(location = 0) in vec2 texcoord;

#include "layerblend.glsl"
#include "mergemain.glsl"

vec4 layerSample() {
  return texture(src, texcoord);
}

void main() {
  mergeMain(texcoord);
}
