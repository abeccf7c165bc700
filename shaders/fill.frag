#version 450
// The fill tool covers its triangles completely.
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(1.0);
}
