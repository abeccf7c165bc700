#version 450
// Leaves location 1 out: the offset of location 2 in the vertex record is then unknown.
layout(location = 0) in vec2 inPos;
layout(location = 2) in vec2 inNormal;

void main() {
  gl_Position = vec4(inPos + inNormal, 0.0, 1.0);
}
