#version 450
// A thin white ring at the edge of the brush.
layout(location = 0) in vec2 quadPos;
layout(location = 0) out vec4 outColor;

void main() {
  float r = length(quadPos);
  if(r > 1.0 || r < 0.95)
    discard;
  outColor = vec4(1.0);
}
