#version 450
// Writes the invocation's coordinates into a buffer and an image of size.x by size.y.
layout(local_size_x = 8, local_size_y = 8) in;
layout(std430, binding = 0) buffer Out {
  uint data[];
} outBuf;
layout(binding = 1, rgba8) uniform writeonly image2D img;
layout(push_constant) uniform Push {
  uvec2 size;
} push;

void main() {
  uvec2 p = gl_GlobalInvocationID.xy;
  if(p.x >= push.size.x || p.y >= push.size.y)
    return;
  outBuf.data[p.y * push.size.x + p.x] = p.x + 1000u * p.y;
  imageStore(img, ivec2(p), vec4(float(p.x) / 255.0, float(p.y) / 255.0, 0.5, 1.0));
}
