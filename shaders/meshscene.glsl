// What the 3D and UV views hand the mesh programs: the scene block (std140, 432 bytes), the
// environment, the BRDF table, the seven material channels and the coverage of the stroke in
// progress.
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
  // The stroke in progress: its opacity, a bit per channel binding (4 + i) it is laid over and
  // the brush's colour for each binding.
  float strokeOpacity;
  uint  strokeBindings;
  vec4  strokeColor[7];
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
// The stroke's coverage in alpha; transparent where no stroke is drawn.
layout(binding = 11) uniform sampler2D strokeTex;
// The part of that coverage the composition below already carries.
layout(binding = 12) uniform sampler2D carriedTex;

// 128/255: the displacement texel that leaves the surface where it is.
const float DisplaceMidLevel = 0.501960814;

// A channel's texel with the stroke laid over it, as the compositor lays a stroke over the
// painted effect; `binding` is the channel's binding less 4.
vec4 withStroke(vec4 below, uint binding, vec2 texcoord) {
  if((scene.strokeBindings & (1u << binding)) == 0u)
    return below;
  // Overlapping dabs add up beyond full coverage.
  float sa = clamp(textureLod(strokeTex, texcoord, 0.0).a, 0.0, 1.0) * scene.strokeOpacity;
  float sc = clamp(textureLod(carriedTex, texcoord, 0.0).a, 0.0, 1.0) * scene.strokeOpacity;
  if(sa <= sc)
    return below;
  // Laying sc and then this over one colour lays sa: the carried part is not laid twice.
  sa = (sa - sc) / (1.0 - sc);
  float a = sa + (1.0 - sa) * below.a;
  return vec4((below.rgb * (1.0 - sa) * below.a + scene.strokeColor[binding].rgb * sa) / a, a);
}
