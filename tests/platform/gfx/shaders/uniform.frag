#version 450
layout(std140, binding = 0) uniform Params {
  vec4 cl;
} params;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = params.cl;
}
