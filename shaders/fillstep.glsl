// One step of the island search: a covered texel merges the boxes of the texels up to 31 steps
// away in each of the four directions, as long as they are covered too. A box met across an
// edge of the texture is moved to this side of it, so an island keeps one box over the wrap.
#include "fillbox.glsl"

float wrapped(float x, float size) {
  float m = x + size - size * floor((x + size) / size);
  return m >= size ? m - size : m;
}

// The box at tc before the step (own) and after it.
void fillStep(vec2 tc, out vec4 own, out vec4 box) {
  vec2 size = vec2(textureSize(mask, 0));
  own       = unpackBox(texture(prev, tc), size);
  box       = own;
  if(isEmptyBox(own))
    return;
  const vec2 dirs[4] = vec2[](vec2(-1, 0), vec2(1, 0), vec2(0, -1), vec2(0, 1));
  for(int d = 0; d < 4; ++d)
    for(int step = 1; step <= 31; ++step) {
      vec2 at = tc + dirs[d] * float(step) * push.pixelSize;
      vec4 nb = unpackBox(texture(prev, at), size);
      if(isEmptyBox(nb))
        break;
      if(at.x < 0.0)
        nb.xz = vec2(wrapped(nb.x, size.x), wrapped(nb.z, size.x)) - size.x;
      else if(at.x > 1.0)
        nb.xz = vec2(wrapped(nb.x, size.x), wrapped(nb.z, size.x)) + size.x;
      if(at.y < 0.0)
        nb.yw = vec2(wrapped(nb.y, size.y), wrapped(nb.w, size.y)) - size.y;
      else if(at.y > 1.0)
        nb.yw = vec2(wrapped(nb.y, size.y), wrapped(nb.w, size.y)) + size.y;
      box = vec4(min(box.xy, nb.xy), max(box.zw, nb.zw));
    }
}
