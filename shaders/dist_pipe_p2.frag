#version 450
#extension GL_GOOGLE_include_directive : require
// One step of the nearest-seed search that also reports whether anything changed.
#define FLOOD_STEP
#define FLOOD_CHECK
#include "floodpass.glsl"
#include "diststep.glsl"

layout(location = 0) out vec4 outColor;

void main() {
  vec2 texcoord = pixelCentre(gl_FragCoord.xy);
  outColor = distStep(texcoord);
  reportChange(texture(prev, texcoord), outColor);
}
