// Merges a layer projected onto the mesh from the three axis planes.
#include "mergeparams.glsl"

layout(location = 0) in vec3 objPos;
layout(location = 1) in vec3 objNormal;
layout(location = 2) in vec2 texcoord;

#include "layerblend.glsl"
#include "mergemain.glsl"

vec4 layerSample() {
  vec3 a = abs(objNormal);
  vec3 n = max(a - ubo.hardness, vec3(0.0));
  float sum = n.x + n.y + n.z;
  if(sum > 0.0)
    n /= sum;
  else if(a.x >= a.y && a.x >= a.z)
    n = vec3(1.0, 0.0, 0.0);
  else if(a.y >= a.z)
    n = vec3(0.0, 1.0, 0.0);
  else
    n = vec3(0.0, 0.0, 1.0);

  vec3 p  = objPos * ubo.scale3d.xyz + ubo.offset.xyz;
  vec3 sg = sign(objNormal);
  vec4 x  = texture(src, projectUv(p.yz * sg.x, vec2(0.0)));
  vec4 y  = texture(src, projectUv(p.xz * sg.y, vec2(0.0)));
  vec4 z  = texture(src, projectUv(p.yx * sg.z, vec2(0.0)));
  return vec4((x * n.x + y * n.y + z * n.z).rgb, 1.0);
}

void main() {
  mergeMain(texcoord);
}
