// Ray queries against a mesh's bounding-volume tree: the triangle buffer (three 16-byte
// entries per triangle, the position in xyz) and the node buffer (two child boxes per node:
// an inner child names its node and has count 0; a leaf child holds the triangle entries
// [index, index + count)). Node 0 is the root, so a child that reads as node 0 with count 0
// is the empty half of a one-triangle tree, never a link back to the root.
#ifndef RT_TRIANGLE_BINDING
#define RT_TRIANGLE_BINDING 0
#endif
#ifndef RT_NODE_BINDING
#define RT_NODE_BINDING 1
#endif

struct RtLeaf {
  vec4 min3_id1;
  vec4 max3_size1;
};
struct RtNode {
  RtLeaf left;
  RtLeaf right;
};

layout(std430, binding = RT_TRIANGLE_BINDING) readonly buffer Blas {
  vec4 blas[];
};
layout(std430, binding = RT_NODE_BINDING) readonly buffer Tlas {
  RtNode tlas[];
};

const uint  RtNoHit     = 4294967295u;
const float RtTolerance = 0.0001;

// Axis directions of exactly 0 would turn the slab test into 0 * infinity.
vec3 rtInverseDirection(vec3 dir) {
  vec3 safe = mix(dir, vec3(1e-20), lessThan(abs(dir), vec3(1e-20)));
  return 1.0 / safe;
}

// Where the ray enters the box (grown by the tolerance, so that flat boxes are hit) within
// (0, tMax]; -1 when it misses.
float rtRayBox(vec3 org, vec3 invDir, vec3 boxMin, vec3 boxMax, float tMax) {
  vec3  t0   = (boxMin - vec3(RtTolerance) - org) * invDir;
  vec3  t1   = (boxMax + vec3(RtTolerance) - org) * invDir;
  vec3  lo   = min(t0, t1);
  vec3  hi   = max(t0, t1);
  float near = max(max(lo.x, lo.y), max(lo.z, 0.0));
  float far  = min(min(hi.x, hi.y), min(hi.z, tMax));
  return near <= far ? near : -1.0;
}

// The distance along the ray to the triangle (a, b, c), or -1 when it misses. Points within
// the tolerance outside an edge count, so that rays through shared edges cannot slip through.
float rtRayTriangle(vec3 org, vec3 dir, vec3 a, vec3 b, vec3 c) {
  vec3  e1  = b - a;
  vec3  e2  = c - a;
  vec3  p   = cross(dir, e2);
  float det = dot(e1, p);
  if(abs(det) < 1e-12)
    return -1.0;
  float inv = 1.0 / det;
  vec3  s   = org - a;
  float u   = dot(s, p) * inv;
  if(u < -RtTolerance || u > 1.0 + RtTolerance)
    return -1.0;
  vec3  q = cross(s, e1);
  float v = dot(dir, q) * inv;
  if(v < -RtTolerance || u + v > 1.0 + RtTolerance)
    return -1.0;
  return dot(e2, q) * inv;
}

// Tests the triangles of a leaf, entries [index, index + count), narrowing tHit and hit.
void rtLeaf(vec3 org, vec3 dir, uint index, uint count, uint skip, inout float tHit, inout uint hit) {
  for(uint e = index; e + 2u < index + count; e += 3u) {
    uint tri = e / 3u;
    if(tri == skip)
      continue;
    float t = rtRayTriangle(org, dir, blas[e].xyz, blas[e + 1u].xyz, blas[e + 2u].xyz);
    if(t > RtTolerance && t <= tHit) {
      tHit = t;
      hit  = tri;
    }
  }
}

// Walks the tree for the ray from org along dir (not necessarily of unit length) over
// (tolerance, tMax], never testing the triangle numbered skip (its place in the triangle
// buffer). Returns the number of the nearest triangle hit, or of the first one found with
// anyHit, and its distance in tHit; RtNoHit (tHit = tMax) when nothing is hit. Of two inner
// children the nearer is entered first and the farther waits on the stack.
uint rtTrace(vec3 org, vec3 dir, float tMax, uint skip, bool anyHit, out float tHit) {
  tHit        = tMax;
  uint hit    = RtNoHit;
  vec3 invDir = rtInverseDirection(dir);
  // Inner levels are at most 30 deep (Mesh::BvhMaxDepth); each level leaves at most one node
  // waiting.
  uint stack[32];
  int  top  = 0;
  uint node = 0u;
  while(true) {
    vec4  lMin   = tlas[node].left.min3_id1;
    vec4  lMax   = tlas[node].left.max3_size1;
    vec4  rMin   = tlas[node].right.min3_id1;
    vec4  rMax   = tlas[node].right.max3_size1;
    uint  lIndex = floatBitsToUint(lMin.w);
    uint  lCount = floatBitsToUint(lMax.w);
    uint  rIndex = floatBitsToUint(rMin.w);
    uint  rCount = floatBitsToUint(rMax.w);
    float tl     = lCount == 0u && lIndex == 0u ? -1.0 : rtRayBox(org, invDir, lMin.xyz, lMax.xyz, tHit);
    float tr     = rCount == 0u && rIndex == 0u ? -1.0 : rtRayBox(org, invDir, rMin.xyz, rMax.xyz, tHit);

    if(tl >= 0.0 && lCount != 0u) {
      rtLeaf(org, dir, lIndex, lCount, skip, tHit, hit);
      tl = -1.0;
    }
    if(tr >= 0.0 && rCount != 0u) {
      rtLeaf(org, dir, rIndex, rCount, skip, tHit, hit);
      tr = -1.0;
    }
    if(anyHit && hit != RtNoHit)
      return hit;

    if(tl >= 0.0 && tr >= 0.0) {
      bool leftFirst = tl <= tr;
      if(top < 32)
        stack[top++] = leftFirst ? rIndex : lIndex;
      node = leftFirst ? lIndex : rIndex;
    } else if(tl >= 0.0) {
      node = lIndex;
    } else if(tr >= 0.0) {
      node = rIndex;
    } else if(top > 0) {
      node = stack[--top];
    } else {
      break;
    }
  }
  return hit;
}
