#version 450
// Vertices of the tests: position and texture coordinate, 16 bytes.
layout(location = 0) in vec2 inPos;
layout(location = 1) in vec2 inUV;
layout(location = 0) out vec2 texcoord;

void main() {
  texcoord    = inUV;
  gl_Position = vec4(inPos, 0.0, 1.0);
}
