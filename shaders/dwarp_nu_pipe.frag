#version 450
// Shifts the source by amounts and directions read from two maps.
layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D intensity;
layout(binding = 2) uniform sampler2D angle;

layout(push_constant) uniform UboWarp {
  float gIntensity;
  float angleMul;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  float a  = texture(angle, texcoord).r * ubo.angleMul;
  float i  = texture(intensity, texcoord).r * ubo.gIntensity;
  outColor = texture(src, texcoord - vec2(cos(a), sin(a)) * i);
}
