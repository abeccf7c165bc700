// The parameter block of the projected merges (64 bytes).
layout(push_constant) uniform UboMerge {
  int   blendMode;
  float opacity;
  float angle;
  float hardness;
  vec2  tile;
  vec2  scale;
  vec4  scale3d;
  vec4  offset;
} ubo;

// A planar coordinate turned by the block's angle about the centre of the texture, then
// shifted and scaled.
vec2 projectUv(vec2 uv, vec2 offset) {
  float c = cos(ubo.angle);
  float s = sin(ubo.angle);
  vec2  q = uv - 0.5;
  q       = vec2(q.x * c - q.y * s, q.x * s + q.y * c) + 0.5;
  return (q + offset) * ubo.scale;
}
