#version 450
// Reads the first texel of a texture. Fetched rather than filtered: the texel's centre is the
// same value, and no filter (the pass binds an anisotropic sampler) can mix in its neighbours.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D src;
layout(std430, binding = 1) buffer Dst {
  vec4 val;
} dst;

void main() {
  dst.val = texelFetch(src, ivec2(0, 0), 0);
}
