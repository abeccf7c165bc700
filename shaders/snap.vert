#version 450
#extension GL_GOOGLE_include_directive : require
// The ground grid: the quad's corners are taken from the far plane down to the plane z = 0
// along the camera's forward axis, so the grid covers the ground in view.
#include "vertex.glsl"

layout(std140, binding = 0) uniform UboScene {
  mat4 mvp; // view-projection
} scene;

layout(location = 0) out vec2 uv;

void main() {
  vec4 p = inverse(scene.mvp) * vec4(inPos.xy, 1.0, 1.0);
  p /= p.w;
  vec3 n = vec3(scene.mvp[0][2], scene.mvp[1][2], scene.mvp[2][2]);
  p.xyz -= n * (p.z / n.z);
  uv          = p.xy;
  gl_Position = scene.mvp * vec4(p.xyz, 1.0);
}
