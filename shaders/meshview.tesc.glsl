// Tessellation control of the mesh programs: in 3D each edge is split by its length on screen;
// the UV layout (MESH_UV) is never displaced, so it is not split.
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
