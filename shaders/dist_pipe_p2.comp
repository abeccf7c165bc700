#version 450
#extension GL_GOOGLE_include_directive : require
// Reports whether one more step of the nearest-seed search would change anything.
#define FLOOD_STEP
#define FLOOD_CHECK
#include "floodpass.glsl"
#include "diststep.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

void main() {
  ivec2 at = ivec2(gl_GlobalInvocationID.xy);
  if(any(greaterThanEqual(at, textureSize(mask, 0))))
    return;
  vec2 tc = pixelCentre(vec2(at) + 0.5);
  reportChange(texture(prev, tc), distStep(tc));
}
