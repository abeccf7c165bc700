#version 450
// Paints a value into a mask under a stroke.
layout(binding = 0) uniform sampler2D dest;
layout(binding = 1) uniform sampler2D src;

layout(push_constant) uniform UboPaint {
  float opacity;
  float value;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  float k = clamp(texture(src, texcoord).a, 0.0, 1.0) * ubo.opacity;
  outColor = vec4(mix(texture(dest, texcoord).a, ubo.value, k));
}
