// The vertex stage of the mesh programs. MESH_UV lays the mesh out at its texture coordinates;
// MESH_NO_TESS is the form for devices without tessellation, which places the vertex itself
// and does not displace the surface.
#include "meshscene.glsl"
#include "meshinterface.glsl"
#include "vertex.glsl"


layout(location = 0) out Interface {
  MESH_INTERFACE
} outData;

void main() {
  vec4 p   = vec4(inPos, 1.0);
  mat4 mvp = scene.proj * scene.view * scene.obj;

  outData.texcoord    = vec2(inUV.x, 1.0 - inUV.y);
  outData.position    = mvp * p;
  outData.objPosition = (scene.obj * p).xyz;
  outData.srcPosition = inPos;
#ifdef MESH_NO_TESS
  outData.normal  = (scene.obj * vec4(inNormal, 0.0)).xyz;
  outData.bnormal = (scene.obj * vec4(inBNormal, 0.0)).xyz;
  outData.tnormal = (scene.obj * vec4(inTNormal, 0.0)).xyz;
#ifdef MESH_UV
  gl_Position = scene.objUV * vec4(outData.texcoord * 2.0 - 1.0, 0.0, 1.0);
#else
  gl_Position = outData.position;
#endif
#else
  outData.normal  = inNormal;
  outData.bnormal = inBNormal;
  outData.tnormal = inTNormal;
#ifdef MESH_UV
  gl_Position = scene.objUV * vec4(outData.texcoord * 2.0 - 1.0, 0.0, 1.0);
#else
  gl_Position = p;
#endif
#endif
}
