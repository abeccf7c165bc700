// The parameter block of the position bake (40 bytes).
layout(push_constant) uniform UboBake {
  vec3 bboxMin;
  vec3 bboxMax;
  vec2 tile;
} ubo;
