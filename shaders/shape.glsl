// The frame of the shape generators: one shape per cell of a tiling x tiling grid, centred in its
// cell, rotated and sized by the parameter block. A shape larger than its cell carries on into
// the four neighbouring cells, where the overlapping parts add up. Each program defines shape().
#include "generator.glsl"

layout(push_constant) uniform UboShape {
  vec2  tiling;
  vec2  size;
  float rotate;
} ubo;

// The shape at q, a point of its cell in [-1, 1]^2 already rotated; size is the block's.
float shape(vec2 q, vec2 size);

float shapeAt(vec2 q) {
  float c = cos(ubo.rotate);
  float s = sin(ubo.rotate);
  q       = vec2(q.x * c - q.y * s, q.x * s + q.y * c);
  return shape(q, ubo.size);
}

void main() {
  vec2  q = fract(texcoord * ubo.tiling) * 2.0 - 1.0;
  float v = shapeAt(q) + shapeAt(q + vec2(-2.0, 0.0)) + shapeAt(q + vec2(2.0, 0.0)) + shapeAt(q + vec2(0.0, -2.0)) +
            shapeAt(q + vec2(0.0, 2.0));
  outColor = vec4(v);
}
