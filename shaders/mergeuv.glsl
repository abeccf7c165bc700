// Merges a layer through its UV transform, full screen.
#include "mergeparams.glsl"

layout(location = 0) in vec2 texcoord;

#include "layerblend.glsl"
#include "mergemain.glsl"

vec4 layerSample() {
  return vec4(texture(src, projectUv(texcoord, ubo.offset.xy)).rgb, 1.0);
}

void main() {
  mergeMain(texcoord);
}
