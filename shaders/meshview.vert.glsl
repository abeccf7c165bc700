// The vertex stage of the mesh programs. MESH_UV lays the mesh out at its texture coordinates;
// MESH_NO_TESS is the form that draws without tessellation and places the vertex itself. In 3D
// it moves the vertex as the evaluation stage moves a point, by the displacement texel at the
// vertex: the views bind it a displacement of one value (one texel, or an image measured to
// hold one value throughout), where every point of a triangle moves by the same d along its
// interpolated normal, so the displaced triangle is flat and the picture is the tessellated
// one; an image that varies is bound only to the tessellating pipelines (in their place the
// rest texel, 128/255, keeps the surface where it is).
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
  float d          = (textureLod(displacementTex, outData.texcoord, 0.0).r - DisplaceMidLevel) * 2.0;
  vec4  moved      = vec4(inPos + inNormal * d * scene.displace, 1.0);
  outData.position = mvp * moved;
  gl_Position      = outData.position;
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
