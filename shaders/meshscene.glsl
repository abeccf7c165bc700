// What the 3D and UV views hand the mesh programs: the scene block (std140, 560 bytes), the
// environment, the BRDF table, the seven material channels, the coverage of the stroke in
// progress and of the stroke before it while no composition shown carries that one.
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
  // The same for the stroke before: it ended, and the composition that carries it is not shown
  // yet.
  float beforeOpacity;
  uint  beforeBindings;
  vec4  beforeColor[7];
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
// The stroke before's coverage, and the part of it the composition below carries.
layout(binding = 13) uniform sampler2D beforeTex;
layout(binding = 14) uniform sampler2D beforeCarriedTex;

// 128/255: the displacement texel that leaves the surface where it is.
const float DisplaceMidLevel = 0.501960814;

// A stroke's coverage laid over a channel's texel in `color`, as the compositor lays a stroke
// over the painted effect, beyond the coverage the composition below already carries.
vec4 layStroke(vec4 below, sampler2D coverage, sampler2D carried, float opacity, vec4 color, vec2 texcoord) {
  // Overlapping dabs add up beyond full coverage.
  float sa = clamp(textureLod(coverage, texcoord, 0.0).a, 0.0, 1.0) * opacity;
  float sc = clamp(textureLod(carried, texcoord, 0.0).a, 0.0, 1.0) * opacity;
  if(sa <= sc)
    return below;
  // Laying sc and then this over one colour lays sa: the carried part is not laid twice.
  sa = (sa - sc) / (1.0 - sc);
  float a = sa + (1.0 - sa) * below.a;
  return vec4((below.rgb * (1.0 - sa) * below.a + color.rgb * sa) / a, a);
}

// A channel's texel with the stroke before and the stroke in progress laid over it, in the
// order they were drawn; `binding` is the channel's binding less 4.
vec4 withStroke(vec4 below, uint binding, vec2 texcoord) {
  vec4 c = below;
  if((scene.beforeBindings & (1u << binding)) != 0u)
    c = layStroke(c, beforeTex, beforeCarriedTex, scene.beforeOpacity, scene.beforeColor[binding], texcoord);
  if((scene.strokeBindings & (1u << binding)) != 0u)
    c = layStroke(c, strokeTex, carriedTex, scene.strokeOpacity, scene.strokeColor[binding], texcoord);
  return c;
}
