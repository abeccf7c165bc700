// The parameter block of the rasterised normal and ID bakes.
layout(push_constant) uniform UboBake {
  vec2 tile;
} ubo;
