// The dab brush: the dabs of a draw summed per pixel. point0 travels in the push block, the
// other dabs in the "points" buffer.
#include "brushv1block.glsl"

layout(std140, binding = 0) uniform UboPointsV1 {
  Point v[256];
} points;
layout(binding = 1) uniform sampler2D alphaImage;

layout(location = 0) out vec4 outColor;

// Radial falloff of a normalised offset: 1 inside the hard core, 0 at the rim.
float falloff(float r) {
  return 1.0 - clamp((r - ubo.hardness) / max(1.0 - ubo.hardness, 1e-6), 0.0, 1.0);
}

vec2 rotateTip(vec2 t, float angle) {
  float c = cos(angle);
  float s = sin(angle);
  return vec2(t.x * c - t.y * s, t.x * s + t.y * c);
}

float tipSample(vec2 tip) {
  return texture(alphaImage, tip * 0.5 + 0.5).r;
}

// The point mirrored about the planes of the symmetry case being drawn.
vec3 mirrored(vec3 p) {
  if((ubo.symmetryBit & 1u) != 0u)
    p.x = 2.0 * ubo.symmetry.x - p.x;
  if((ubo.symmetryBit & 2u) != 0u)
    p.y = 2.0 * ubo.symmetry.y - p.y;
  if((ubo.symmetryBit & 4u) != 0u)
    p.z = 2.0 * ubo.symmetry.z - p.z;
  return p;
}

vec3 mirroredNormal(vec3 n) {
  if((ubo.symmetryBit & 1u) != 0u)
    n.x = -n.x;
  if((ubo.symmetryBit & 2u) != 0u)
    n.y = -n.y;
  if((ubo.symmetryBit & 4u) != 0u)
    n.z = -n.z;
  return n;
}

float dabAt(Point d);

void main() {
  // Dabs first to len: dab 0 is point0, dab k is points.v[k - 1].
  float sum = ubo.first == 0 ? dabAt(ubo.point0) : 0.0;
  for(int i = max(ubo.first - 1, 0); i < ubo.len; ++i)
    sum += dabAt(points.v[i]);
  outColor = vec4(sum);
}
