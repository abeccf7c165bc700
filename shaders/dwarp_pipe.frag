#version 450
// Shifts the source in one direction by an amount read from the intensity map.
layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D intensity;

layout(push_constant) uniform UboWarp {
  float gIntensity;
  float angle;
  float angleMul;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  float a  = ubo.angle * ubo.angleMul;
  float i  = texture(intensity, texcoord).r * ubo.gIntensity;
  outColor = texture(src, texcoord - vec2(cos(a), sin(a)) * i);
}
