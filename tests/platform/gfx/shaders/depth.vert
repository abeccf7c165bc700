#version 450
layout(location = 0) in vec2 inPos;
layout(location = 1) in vec2 inUV;
layout(push_constant) uniform Push {
  vec4  cl;
  float z;
} push;

void main() {
  gl_Position = vec4(inPos, push.z, 1.0);
}
