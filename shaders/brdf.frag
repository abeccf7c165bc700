#version 450
// The split-sum lookup table of environment lighting: per view-angle cosine (u) and roughness
// (v), the scale A and bias B applied to F0, integrated over 1024 GGX samples.
layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

const float Pi = 3.14159;

float bitReverse(uint i) {
  return float(bitfieldReverse(i)) * 2.3283064365386963e-10; // 2^-32
}

float g1(float c, float k) {
  return c / (c * (1.0 - k) + k);
}

void main() {
  float cosLo     = max(texcoord.x, 0.001);
  float roughness = texcoord.y;
  float alpha     = roughness * roughness;
  float k         = alpha / 2.0;
  vec3  lo        = vec3(sqrt(1.0 - cosLo * cosLo), 0.0, cosLo);
  float a         = 0.0;
  float b         = 0.0;
  for(uint i = 0u; i < 1024u; ++i) {
    vec2  xi       = vec2(float(i) / 1024.0, bitReverse(i));
    float phi      = 2.0 * Pi * xi.x;
    float cosTheta = clamp(sqrt((1.0 - xi.y) / max(0.001, 1.0 + (alpha * alpha - 1.0) * xi.y)), 0.0, 1.0);
    float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
    vec3  h        = vec3(sinTheta * cos(phi), sinTheta * sin(phi), cosTheta);
    float loh      = dot(lo, h);
    vec3  li       = 2.0 * loh * h - lo;
    if(li.z > 0.0) {
      float g  = g1(li.z, k) * g1(cosLo, k);
      float gv = g * max(loh, 0.0) / (h.z * cosLo);
      float fc = pow(1.0 - max(loh, 0.0), 5.0);
      a += (1.0 - fc) * gv;
      b += fc * gv;
    }
  }
  outColor = vec4(a, b, 0.0, 0.0) / 1024.0;
}
