// What the mesh stages pass on, in this order.
#define MESH_INTERFACE \
  vec4 position;       \
  vec3 objPosition;    \
  vec3 srcPosition;    \
  vec2 texcoord;       \
  vec3 normal;         \
  vec3 bnormal;        \
  vec3 tnormal;
