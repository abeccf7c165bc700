#version 450
// Erases a painted channel under a stroke: its alpha shrinks, its colour stays.
layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D mask;

layout(push_constant) uniform UboPaint {
  float opacity;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4  d = texture(src, texcoord);
  float k = clamp(texture(mask, texcoord).a, 0.0, 1.0) * ubo.opacity;
  outColor = vec4(d.rgb, d.a * (1.0 - k));
}
