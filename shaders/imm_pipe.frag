#version 450
// Fills the target with one colour.
layout(location = 0) out vec4 outColor;

layout(push_constant) uniform Ubo {
  vec4 cl;
} ubo;

void main() {
  outColor = ubo.cl;
}
