// The push block of the dab brush (96 bytes): the batch's header and its first dab.
struct Point {
  vec3  pos;
  float R;
  vec3  norm;
  float flow;
  vec3  padding;
  float angle;
};

layout(push_constant) uniform UboBrushV1 {
  vec2  tileSize;
  vec2  tile;
  int   len;
  uint  symmetryBit;
  float hardness;
  int   first; // the first dab a draw sums: 0 is point0, k the k-th of the buffer
  vec4  symmetry;
  Point point0;
} ubo;

