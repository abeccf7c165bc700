#version 450
layout(location = 0) out vec4 outColor;
layout(push_constant) uniform Push {
  vec4 cl;
} push;

void main() {
  outColor = push.cl;
}
