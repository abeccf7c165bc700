#version 450
// The mean of the accumulated irradiance samples.
layout(binding = 0) uniform sampler2D irradiance;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 v   = texture(irradiance, texcoord);
  outColor = vec4(v.rgb / v.a, 1.0);
}
