// The segment brush of legacy strokes: a capsule of radius R around one segment, full inside
// with an edge one pixel wide, laid over the target by its alpha.
layout(push_constant) uniform UboBrushV0 {
  vec4  pos[2];
  vec4  norm[2];
  vec2  tileSize;
  float R;
} ubo;

float segmentDistance(vec3 p, vec3 a, vec3 b) {
  vec3  ab = b - a;
  float l2 = dot(ab, ab);
  float t  = l2 > 0.0 ? clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
  return length(p - (a + t * ab));
}
