#version 450
// A program with the interface of the compiled node graphs and two arguments: a * 2 - b.
layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

layout(binding = 0) uniform sampler2D tex_0;
layout(binding = 1) uniform sampler2D tex_1;

layout(push_constant) uniform Push {
  vec4 vec_0;
  vec4 vec_1;
  uint tmask;
} push;

vec4 argument(uint i, sampler2D tex, vec4 value) {
  return (push.tmask & (1u << i)) != 0u ? value : texture(tex, texcoord);
}

void main() {
  outColor = argument(0u, tex_0, push.vec_0) * 2.0 - argument(1u, tex_1, push.vec_1);
}
