// The fragment stage of the mesh programs: the whole material lit by the environment, or
// (MESH_ONE_TEXTURE) the channel bound at albedoTex as it is.
#include "meshscene.glsl"
#include "meshinterface.glsl"
#include "tonemap.glsl"
#include "symmetryhint.glsl"

layout(location = 0) in Interface {
  MESH_INTERFACE
} inData;

layout(location = 0) out vec4 outColor;

// The channel at binding 4 + `binding` with the stroke in progress over it.
vec4 channel(sampler2D tex, uint binding) {
  return withStroke(texture(tex, inData.texcoord), binding, inData.texcoord);
}

#ifndef MESH_ONE_TEXTURE
const float Pi    = 3.14159;
const float TwoPi = 6.28319;
const vec3  Fdielectric = vec3(0.04);

vec2 ray2texcoord(vec3 ray) {
  vec3 r = normalize(ray);
  return vec2((atan(r.x, r.y) + Pi) / TwoPi, 0.5 - atan(r.z, length(r.xy)) / Pi);
}

vec3 textureSphere(sampler2D tex, vec3 dir) {
  return textureLod(tex, ray2texcoord(dir), 0.0).rgb;
}

vec3 mkNormal() {
  vec3  t    = channel(normalTex, 1u).rgb * 2.0 - 1.0;
  vec3  n    = normalize(inData.normal);
  vec3  T    = inData.tnormal;
  vec3  B    = inData.bnormal;
  float lenT = length(T);
  float lenB = length(B);
  if(lenT > 0.0)
    T /= lenT;
  if(lenB > 0.0)
    B /= lenB;
  return normalize(t.x * T + t.y * B + t.z * n);
}

vec3 fresnelSchlick(vec3 F0, float cosTheta) {
  return F0 + (vec3(1.0) - F0) * pow(1.0 - cosTheta, 5.0);
}

float D_GGX(float cosLh, float r) {
  float alpha  = r * r;
  float alpha2 = alpha * alpha;
  float denom  = cosLh * cosLh * (alpha2 - 1.0) + 1.0;
  return max(alpha2, 0.00001) / (Pi * denom * denom);
}

float gaSchlickG1(float c, float k) {
  return c / (c * (1.0 - k) + k);
}

float gaSchlickGGX(float cosLi, float cosLo, float r) {
  float k = (r + 1.0) * (r + 1.0) / 8.0;
  return gaSchlickG1(cosLi, k) * gaSchlickG1(cosLo, k);
}

vec3 directLight(vec3 N, vec3 direction, vec3 Vo, vec3 F0, vec3 albedo, float m, float r) {
  vec3  Li       = -direction;
  vec3  radiance = vec3(1.0);
  float cosLo    = max(0.0, dot(N, Vo));
  vec3  H        = normalize(Li + Vo);
  float cosLi    = max(0.0, dot(N, Li));
  float cosLh    = max(0.0, dot(N, H));
  vec3  F        = fresnelSchlick(F0, max(0.0, dot(H, Vo)));
  float D        = D_GGX(cosLh, r);
  float G        = gaSchlickGGX(cosLi, cosLo, r);
  vec3  kd       = mix(vec3(1.0) - F, vec3(0.0), m);
  vec3  specular = F * D * G / max(0.00001, 4.0 * cosLi * cosLo);
  return (kd * albedo + specular) * radiance * cosLi;
}

vec2 sampleHammersley(uint i, uint count) {
  return vec2(float(i) / float(count), float(bitfieldReverse(i)) * 2.3283064365386963e-10);
}

vec3 sampleGGX(vec2 xi, float r) {
  float alpha    = r * r;
  float phi      = TwoPi * xi.x;
  float cosTheta = clamp(sqrt((1.0 - xi.y) / max(0.001, 1.0 + (alpha * alpha - 1.0) * xi.y)), 0.0, 1.0);
  float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
  return vec3(sinTheta * cos(phi), sinTheta * sin(phi), cosTheta);
}

float sphereLod(vec3 H, float NdotH, float VdotH, float r, float A) {
  if(VdotH <= 0.0)
    return A;
  float pdf = D_GGX(NdotH, r) * NdotH / (4.0 * VdotH);
  float du  = 2.4 * (abs(H.z) + 1.0);
  return max(0.0, A - 0.5 * log2(pdf * du * du) + 1.0);
}

// The environment prefiltered for the roughness, by 16 GGX samples around N.
vec3 importanceSampling(sampler2D env, vec3 N, float r, vec3 V) {
  vec3  up   = abs(N.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
  vec3  T    = normalize(cross(up, N));
  vec3  B    = cross(N, T);
  ivec2 size = textureSize(env, 0);
  float A    = 0.5 * log2(float(size.x) * float(size.y) / 16.0);

  vec3  sum    = vec3(0.0);
  float weight = 0.0;
  for(uint i = 0u; i < 16u; ++i) {
    vec3  h     = sampleGGX(sampleHammersley(i, 16u), r);
    vec3  H     = T * h.x + B * h.y + N * h.z;
    vec3  ray   = -reflect(V, H);
    float NdotL = abs(dot(N, ray));
    if(NdotL == 0.0)
      continue;
    float NdotH = abs(dot(N, H));
    float VdotH = abs(dot(V, H));
    float lod   = sphereLod(H, NdotH, VdotH, r, A);
    sum += textureLod(env, ray2texcoord(ray), lod).rgb * NdotL;
    weight += NdotL;
  }
  return weight > 0.0 ? sum / weight : vec3(0.0);
}

vec3 ambientLight(vec3 N, vec3 Vo, vec3 F0, vec3 albedo, float m, float r) {
  float cosLo   = max(0.0, dot(N, Vo));
  vec3  E       = textureSphere(irradiance, N);
  vec3  F       = fresnelSchlick(F0, cosLo);
  vec3  kd      = mix(vec3(1.0) - F, vec3(0.0), m);
  vec3  diffuse = kd * albedo * E;
  vec3  S       = importanceSampling(enviroment, N, r, Vo);
  vec2  ab      = texture(brdfLut, vec2(cosLo, r)).rg;
  return diffuse + (F0 * ab.x + ab.y) * S;
}
#endif

void main() {
#ifdef MESH_ONE_TEXTURE
  vec3 colour = channel(albedoTex, 0u).rgb;
#else
  vec3  V         = normalize(inData.objPosition - scene.camPos);
  vec3  N         = mkNormal();
  vec3  albedo    = srgbDecode(channel(albedoTex, 0u).rgb);
  float metalness = channel(metallicTex, 2u).r;
  float roughness = channel(roughnessTex, 3u).r;
  float occlusion = channel(occlusionTex, 4u).r;
  vec3  emission  = channel(emmisionTex, 6u).rgb;
  vec3  F0        = mix(Fdielectric, albedo, metalness);

  vec3 colour = directLight(N, scene.lightDir, -V, F0, albedo, metalness, roughness) +
                ambientLight(N, -V, F0, albedo, metalness, roughness) * occlusion + emission;
  colour = toneMap(colour, 1.0);
#endif
  outColor = vec4(symmetryHint(colour, inData.srcPosition), 1.0);
}
