// Tessellation control of the mesh programs: in 3D each edge is split by its length on screen,
// and a patch that no displacement can bring into view is dropped; the UV layout (MESH_UV) is
// never displaced, so it is not split.
#include "meshscene.glsl"
#include "meshinterface.glsl"

layout(vertices = 3) out;

layout(location = 0) in Interface {
  MESH_INTERFACE
} inData[];

layout(location = 0) out Interface {
  MESH_INTERFACE
} outData[];

// Points behind the camera would divide by zero or flip; the level is bounded either way.
vec3 ndc(vec4 clip) {
  return clip.xyz / max(abs(clip.w), 1e-6);
}

float tessFactor(int a, int b) {
  float len = length(ndc(inData[a].position) - ndc(inData[b].position));
  return clamp((len + 0.5) * 16.0 + 1.0, 1.0, 64.0);
}

#ifndef MESH_UV
// Signed distance of a clip position from one side of the clip volume, negative outside.
// The sides, as coefficients of (x, y, z, w): -w <= x <= w, -w <= y <= w, 0 <= z <= w, and w > 0
// for points behind the camera.
const vec4 ClipSides[7] = vec4[7](vec4(1, 0, 0, 1), vec4(-1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, -1, 0, 1),
                                  vec4(0, 0, 1, 0), vec4(0, 0, -1, 1), vec4(0, 0, 0, 1));

// Whether every point of the displaced patch lies outside one side of the clip volume. The
// evaluation stage moves a point by normal * d * displace in object space, where the
// interpolated normal is never longer than the longest corner normal and |d| never exceeds
// displaceRange; through the linear map proj * view * obj that moves its distance from a side k
// by at most |(k * mvp).xyz| times that length. A patch whose three corners all lie farther
// out than that from one side cannot reach the view; the rest are drawn as they were.
bool outsideView() {
  if(scene.displaceRange < 0.0)
    return false;
  mat4  mvp     = scene.proj * scene.view * scene.obj;
  float longest = max(length(inData[0].normal), max(length(inData[1].normal), length(inData[2].normal)));
  float reach   = scene.displaceRange * abs(scene.displace) * longest;
  vec4  p0 = inData[0].position, p1 = inData[1].position, p2 = inData[2].position;
  // Rounding of the evaluation stage's own product stays far below this.
  float slack = 1e-4 * max(dot(abs(p0), vec4(1.0)), max(dot(abs(p1), vec4(1.0)), dot(abs(p2), vec4(1.0))));
  for(int i = 0; i < 7; ++i) {
    vec4  k      = ClipSides[i];
    float margin = length((k * mvp).xyz) * reach + slack;
    if(max(dot(k, p0), max(dot(k, p1), dot(k, p2))) < -margin)
      return true;
  }
  return false;
}
#endif

void main() {
  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
  outData[gl_InvocationID].position    = inData[gl_InvocationID].position;
  outData[gl_InvocationID].objPosition = inData[gl_InvocationID].objPosition;
  outData[gl_InvocationID].srcPosition = inData[gl_InvocationID].srcPosition;
  outData[gl_InvocationID].texcoord    = inData[gl_InvocationID].texcoord;
  outData[gl_InvocationID].normal      = inData[gl_InvocationID].normal;
  outData[gl_InvocationID].bnormal     = inData[gl_InvocationID].bnormal;
  outData[gl_InvocationID].tnormal     = inData[gl_InvocationID].tnormal;

  if(gl_InvocationID == 0) {
#ifdef MESH_UV
    gl_TessLevelOuter[0] = 1.0;
    gl_TessLevelOuter[1] = 1.0;
    gl_TessLevelOuter[2] = 1.0;
    gl_TessLevelInner[0] = 0.0;
#else
    if(outsideView()) {
      gl_TessLevelOuter[0] = 0.0;
      gl_TessLevelOuter[1] = 0.0;
      gl_TessLevelOuter[2] = 0.0;
      gl_TessLevelInner[0] = 0.0;
      return;
    }
    float e0 = tessFactor(1, 2);
    float e1 = tessFactor(0, 2);
    float e2 = tessFactor(0, 1);
    gl_TessLevelOuter[0] = e0;
    gl_TessLevelOuter[1] = e1;
    gl_TessLevelOuter[2] = e2;
    gl_TessLevelInner[0] = max(e0, max(e1, e2));
#endif
  }
}
