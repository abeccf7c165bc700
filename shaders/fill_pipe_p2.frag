#version 450
#extension GL_GOOGLE_include_directive : require
// One step of the island search that also reports whether a box changed. Boxes are compared,
// not their packed texels, which the target's precision rounds.
#define FLOOD_STEP
#define FLOOD_CHECK
#include "floodpass.glsl"
#include "fillstep.glsl"

layout(location = 0) out vec4 outColor;

void main() {
  vec2 texcoord = pixelCentre(gl_FragCoord.xy);
  vec4 own, box;
  fillStep(texcoord, own, box);
  outColor = isEmptyBox(own) ? texture(prev, texcoord) : packBox(box, vec2(textureSize(mask, 0)));
  reportChange(own, box);
}
