// Tessellation evaluation of the mesh programs: the surface moves along its normal by the
// displacement channel (128/255 keeps it in place); the UV layout (MESH_UV) stays flat.
#include "meshscene.glsl"
#include "meshinterface.glsl"

layout(triangles, equal_spacing, ccw) in;

layout(location = 0) in Interface {
  MESH_INTERFACE
} inData[];

layout(location = 0) out Interface {
  MESH_INTERFACE
} outData;

#define INTERPOLATE(field) \
  (gl_TessCoord.x * inData[0].field + gl_TessCoord.y * inData[1].field + gl_TessCoord.z * inData[2].field)

void main() {
  vec4 pos      = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position +
                  gl_TessCoord.z * gl_in[2].gl_Position;
  vec2 texcoord = INTERPOLATE(texcoord);
  vec3 normal   = INTERPOLATE(normal);

  outData.texcoord    = texcoord;
  outData.objPosition = INTERPOLATE(objPosition);
  outData.srcPosition = INTERPOLATE(srcPosition);
  outData.normal      = (scene.obj * vec4(normal, 0.0)).xyz;
  outData.bnormal     = (scene.obj * vec4(INTERPOLATE(bnormal), 0.0)).xyz;
  outData.tnormal     = (scene.obj * vec4(INTERPOLATE(tnormal), 0.0)).xyz;

#ifdef MESH_UV
  outData.position = scene.obj * vec4(outData.srcPosition, 1.0);
  gl_Position      = scene.objUV * vec4(texcoord * 2.0 - 1.0, 0.0, 1.0);
#else
  float d     = (withStroke(textureLod(displacementTex, texcoord, 0.0), 5u, texcoord).r - DisplaceMidLevel) * 2.0;
  vec4  moved = vec4(pos.xyz + normal * d * scene.displace, 1.0);
  outData.position = scene.obj * moved;
  gl_Position      = scene.proj * scene.view * scene.obj * moved;
#endif
}
