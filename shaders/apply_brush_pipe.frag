#version 450
// Lays a stroke's coverage, in one colour, over a painted channel.
layout(binding = 0) uniform sampler2D dest;
layout(binding = 1) uniform sampler2D src;

layout(push_constant) uniform UboPaint {
  float opacity;
  vec4  color;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4  d  = texture(dest, texcoord);
  // Overlapping dabs add up beyond full coverage.
  float sa = clamp(texture(src, texcoord).a, 0.0, 1.0) * ubo.opacity;
  float a  = sa + (1.0 - sa) * d.a;
  if(a <= 0.0) {
    outColor = vec4(0.0);
    return;
  }
  outColor = vec4((d.rgb * (1.0 - sa) * d.a + ubo.color.rgb * sa) / a, a);
}
