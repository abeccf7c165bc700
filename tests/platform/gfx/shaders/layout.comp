#version 450
// Declares one resource of every kind the layer binds, for the reflection tests.
layout(local_size_x = 4, local_size_y = 2, local_size_z = 1) in;
layout(std430, binding = 0) readonly buffer In {
  vec4 v[];
} inBuf;
layout(std430, binding = 1) buffer Out {
  vec4 v[];
} outBuf;
layout(std140, binding = 2) uniform Params {
  mat4 m;
  vec3 c;
} params;
layout(binding = 3) uniform sampler2D tex;
layout(binding = 4, r32f) uniform image2D img;
layout(push_constant) uniform Push {
  vec2  a;
  float b;
  mat4  m;
} push;

void main() {
  uint  i = gl_GlobalInvocationID.x;
  float s = imageLoad(img, ivec2(0)).r;
  outBuf.v[i] = params.m * inBuf.v[i] + texture(tex, push.a) * push.b + push.m[0] + vec4(params.c, s);
}
