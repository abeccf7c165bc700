#version 450
// Widens a declared pixel format to what a result really holds: negative values need a sign,
// values above 1 need 32-bit floats, and components that differ need all four channels.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D target;
layout(std430, binding = 1) buffer vmType {
  int sign;
  int compCnt;
  int bitsCnt;
} type;

void main() {
  ivec2 at = ivec2(gl_GlobalInvocationID.xy);
  if(any(greaterThanEqual(at, textureSize(target, 0))))
    return;
  vec4 v = texelFetch(target, at, 0);
  if(any(lessThan(v, vec4(0.0))))
    atomicMax(type.sign, 1);
  if(any(greaterThan(v, vec4(1.0))))
    atomicMax(type.bitsCnt, 32);
  // Written so that a NaN counts as different.
  if(!(v.r == v.g && v.g == v.b && v.b == v.a))
    atomicMax(type.compCnt, 4);
}
