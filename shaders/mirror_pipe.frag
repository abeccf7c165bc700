#version 450
// Mirrors one side of the source onto the other about the lines u = x and v = y: with mx = 0
// the side beyond x takes the mirrored texels, otherwise the side before it; likewise in v.
layout(binding = 0) uniform sampler2D src;

layout(push_constant) uniform Ubo {
  float x;
  float mx;
  float y;
  float my;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

float mirrored(float u, float at, float m) {
  bool flip = m == 0.0 ? u > at : u < at;
  return flip ? 2.0 * at - u : u;
}

void main() {
  vec2 tc  = vec2(mirrored(texcoord.x, ubo.x, ubo.mx), mirrored(texcoord.y, ubo.y, ubo.my));
  outColor = texture(src, tc);
}
