#version 450
// A compiled program without arguments: a constant.
layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(0.25, 0.5, 0.75, 1.0);
}
