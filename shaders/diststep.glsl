// One step of the nearest-seed search. A texel holds (x, y) = the texture coordinate of the
// nearest seed found so far, z > 0 once one is known, w > 0 for a seed itself. Each step a texel
// takes a neighbour's seed when it has none or the neighbour's is nearer (across the wrap).
#include "tiled.glsl"

vec4 distStep(vec2 tc) {
  vec4 self = texture(prev, tc);
  if(self.w > 0.0)
    return self;
  vec4 best = self;
  for(int i = -1; i <= 1; ++i)
    for(int j = -1; j <= 1; ++j) {
      if(i == 0 && j == 0)
        continue;
      vec4 n = texture(prev, tc + push.pixelSize * vec2(i, j));
      if(n.z <= 0.0)
        continue;
      if(best.z <= 0.0) {
        best.xyz = n.xyz;
        continue;
      }
      vec2 own = tiledOffset(tc, best.xy);
      vec2 its = tiledOffset(tc, n.xy);
      if(dot(own, own) > dot(its, its))
        best.xyz = n.xyz;
    }
  return best;
}
