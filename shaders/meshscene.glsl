// What the 3D and UV views hand the mesh programs: the scene block (std140, 312 bytes) and the
// environment, the BRDF table and the seven material channels.
layout(std140, binding = 0) uniform UboScene {
  mat4  proj;
  mat4  view;
  mat4  obj;   // object to world
  mat4  objUV; // placement of the UV layout
  vec3  camPos;
  float maxLod;
  vec3  lightDir;
  float displace;
  vec3  symmetry;
  uint  symmetryBit; // X 1, Y 2, Z 4
  float symmetryThickness;
  // The largest |d| the bound displacement channels can give (d as the evaluation stage reads
  // it), or negative when a channel is not bounded: the tessellation control stage then keeps
  // every patch.
  float displaceRange;
} scene;

layout(binding = 1) uniform sampler2D enviroment;
layout(binding = 2) uniform sampler2D irradiance;
layout(binding = 3) uniform sampler2D brdfLut;
layout(binding = 4) uniform sampler2D albedoTex;
layout(binding = 5) uniform sampler2D normalTex;
layout(binding = 6) uniform sampler2D metallicTex;
layout(binding = 7) uniform sampler2D roughnessTex;
layout(binding = 8) uniform sampler2D occlusionTex;
layout(binding = 9) uniform sampler2D displacementTex;
layout(binding = 10) uniform sampler2D emmisionTex;

// 128/255: the displacement texel that leaves the surface where it is.
const float DisplaceMidLevel = 0.501960814;
