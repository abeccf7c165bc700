#include "paint/mesh.h"

#include "platform/core/fatalerror.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <span>
#include <vector>

namespace {

// A triangle as the tree build sees it: its box, whose centre (doubled: min + max, since only
// comparisons and bins use it) places it. Worked out again where it is needed rather than kept
// beside the triangles: a second list of a million boxes costs more in fresh pages and in the
// final reordering of the triangles than the few comparisons do.
struct TriangleBox {
    float min[3];
    float max[3];
    float centre(int axis) const { return min[axis] + max[axis]; }

    static TriangleBox of(const Mesh::BvhTriangle& t) {
      TriangleBox b;
      for(int a = 0; a < 3; ++a) {
        b.min[a] = std::min({t.p0[a], t.p1[a], t.p2[a]});
        b.max[a] = std::max({t.p0[a], t.p1[a], t.p2[a]});
      }
      return b;
    }
};

struct BuildBox {
    float min[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    float max[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                    std::numeric_limits<float>::lowest()};

    void grow(const float* lo, const float* hi) {
      for(int a = 0; a < 3; ++a) {
        min[a] = std::min(min[a], lo[a]);
        max[a] = std::max(max[a], hi[a]);
      }
    }
    void grow(const BuildBox& b) { grow(b.min, b.max); }
    void growCentre(const TriangleBox& r) {
      const float c[3] = {r.centre(0), r.centre(1), r.centre(2)};
      grow(c, c);
    }
    // Half the surface area: the split cost compares areas, so the factor does not matter.
    float halfArea() const {
      const float dx = max[0] - min[0], dy = max[1] - min[1], dz = max[2] - min[2];
      return dx < 0 ? 0 : dx * dy + dy * dz + dz * dx;
    }
};

// A range's triangles sorted into bins by their centres along the axis where the centres
// spread most: what its split is chosen from. Not usable when the centres cannot be told apart
// along that axis (one place, or a spread of a few ulps).
struct CentreBins {
    static constexpr int Count = 16;

    int      axis   = 0;
    float    lo     = 0;
    float    scale  = 0;
    bool     usable = false;
    size_t   counts[Count] = {};
    BuildBox boxes[Count], centres[Count];

    // Aims empty bins along the axis where the centres spread most.
    void aimAlong(const BuildBox& centres) {
      axis = 0;
      for(int a = 1; a < 3; ++a)
        if(centres.max[a] - centres.min[a] > centres.max[axis] - centres.min[axis])
          axis = a;
      lo                 = centres.min[axis];
      const float extent = centres.max[axis] - lo;
      usable             = extent > 0 && std::isfinite(extent);
      scale              = usable ? float(Count) / extent : 0.f;
    }

    // The bin of a centre coordinate; a NaN lands in the first bin.
    int binOf(const TriangleBox& r) const {
      const float t = (r.centre(axis) - lo) * scale;
      return t > 0 ? (t < float(Count) ? int(t) : Count - 1) : 0;
    }

    void merge(const CentreBins& other) {
      for(int b = 0; b < Count; ++b) {
        counts[b] += other.counts[b];
        boxes[b].grow(other.boxes[b]);
        centres[b].grow(other.centres[b]);
      }
    }

    void add(const TriangleBox& r) {
      if(!usable)
        return;
      const int b = binOf(r);
      ++counts[b];
      boxes[b].grow(r.min, r.max);
      centres[b].growCentre(r);
    }
};

// A range of triangles with its box, the box of its centres and its binned centres.
struct BuildRange {
    size_t     begin = 0, end = 0;
    BuildBox   box, centres;
    CentreBins bins;

    size_t count() const { return end - begin; }
};

// The cheapest boundary between the bins: the lower side ends with `bin`. None (bin -1) when
// the bins are unusable or all triangles share one bin.
struct SplitPlan {
    int   bin  = -1;
    float cost = std::numeric_limits<float>::infinity(); // both sides' half area x triangles

    static SplitPlan cheapest(const CentreBins& bins) {
      constexpr int Count = CentreBins::Count;
      SplitPlan     plan;
      if(!bins.usable)
        return plan;
      // Costs of the upper sides of each boundary, swept from the top, then the lower sides.
      float    upperCost[Count] = {};
      BuildBox acc;
      size_t   n = 0;
      for(int b = Count - 1; b > 0; --b) {
        acc.grow(bins.boxes[b]);
        n += bins.counts[b];
        upperCost[b] = n == 0 ? -1 : acc.halfArea() * float(n);
      }
      acc = BuildBox();
      n   = 0;
      for(int b = 0; b + 1 < Count; ++b) {
        acc.grow(bins.boxes[b]);
        n += bins.counts[b];
        if(n == 0 || upperCost[b + 1] < 0)
          continue;
        const float cost = acc.halfArea() * float(n) + upperCost[b + 1];
        if(cost < plan.cost) {
          plan.cost = cost;
          plan.bin  = b;
        }
      }
      return plan;
    }
};

// Splits are chosen among the bin boundaries of the triangles' centres by the surface-area cost
// of the two sides. A range of up to LeafLimit triangles stays one leaf when that costs no more
// than splitting it (a box test counted as BoxTestCost triangle tests); more only at the depth
// limit, which keeps every walk within the tracing programs' stack. The pass that reorders a
// range into its two sides also bins each side for its own split, so every level reads the
// triangles once. Large subtrees are built on threads of their own and spliced in, in a fixed
// order, so every build of the same triangles gives the same tree.
class BvhBuilder {
  public:
    static constexpr size_t   LeafLimit   = Mesh::BvhLeafLimit;
    static constexpr float    BoxTestCost = 3.f;
    static constexpr uint32_t MaxDepth    = Mesh::BvhMaxDepth;
    // Subtrees of more triangles than this, in the top levels, go to threads of their own.
    static constexpr size_t   ParallelCount = 1u << 16;
    static constexpr uint32_t ParallelDepth = 3;

    // Appends the inner nodes to `nodes`, addressing them by their place there.
    // `tris` are the triangles from `first` on, which the build reorders.
    BvhBuilder(std::span<Mesh::BvhTriangle> tris, size_t first, Mesh::BvhNodeList& nodes)
      : nodes(nodes), tris(tris), first(first) {}

    // The range with its boxes and bins: two passes over its triangles, a large range's in
    // chunks on threads of their own (boxes and bins merge the same in any order).
    static BuildRange measure(std::span<const Mesh::BvhTriangle> tris, size_t begin, size_t end) {
      BuildRange r{begin, end, {}, {}, {}};
      forChunks(begin, end, [&](size_t from, size_t to) {
        BuildBox box, centres;
        for(size_t i = from; i < to; ++i) {
          const TriangleBox b = TriangleBox::of(tris[i]);
          box.grow(b.min, b.max);
          centres.growCentre(b);
        }
        return [&r, box, centres] {
          r.box.grow(box);
          r.centres.grow(centres);
        };
      });
      r.bins.aimAlong(r.centres);
      const CentreBins empty = r.bins;
      if(r.count() > 1)
        forChunks(begin, end, [&](size_t from, size_t to) {
          CentreBins part = empty;
          for(size_t i = from; i < to; ++i)
            part.add(TriangleBox::of(tris[i]));
          return [&r, part] { r.bins.merge(part); };
        });
      return r;
    }

    // Room for the most inner nodes `count` triangles can make, reserved untouched: the
    // list then never moves while it grows, and only the pages the nodes fill are touched.
    static void reserveFor(Mesh::BvhNodeList& nodes, size_t count) {
      nodes.reserve(nodes.size() + std::max<size_t>(count, 2) - 1);
    }

    Mesh::BvhBox build(const BuildRange& range, uint32_t depth) {
      const size_t count = range.count();
      if(depth >= MaxDepth || (depth > 0 && count == 1))
        return leaf(range);
      const SplitPlan plan = SplitPlan::cheapest(range.bins);
      const float     area = range.box.halfArea();
      if(depth > 0 && count <= LeafLimit && !(area * BoxTestCost + plan.cost < area * float(count)))
        return leaf(range);

      const size_t self = nodes.size();
      nodes.push_back(Mesh::BvhNode{});
      Mesh::BvhBox out = toBox(range.box);
      out.index        = uint32_t(self);
      out.count        = 0;

      Mesh::BvhBox left{}, right{};
      if(count == 1) {
        // A lone root triangle: an empty left child, the triangle as the right leaf.
        right = build(range, depth + 1);
      } else {
        BuildRange lower, upper;
        split(range, plan, lower, upper);
        if(count > ParallelCount && depth < ParallelDepth) {
          // The two sides own disjoint parts of the triangle list.
          Mesh::BvhNodeList upperNodes;
          reserveFor(upperNodes, upper.count());
          auto upperTree = std::async(std::launch::async, [&] {
            return BvhBuilder(tris, first, upperNodes).build(upper, depth + 1);
          });
          left  = build(lower, depth + 1);
          right = splice(upperTree.get(), upperNodes);
        } else {
          left  = build(lower, depth + 1);
          right = build(upper, depth + 1);
        }
      }
      // Children may have appended nodes: address this one by index.
      nodes[self] = Mesh::BvhNode{left, right};
      return out;
    }

  private:
    // Runs `pass` over [begin, end), in chunks on threads of their own when the range is large;
    // each chunk's pass returns what merges its result, run in chunk order on this thread.
    template <class Pass>
    static void forChunks(size_t begin, size_t end, Pass&& pass) {
      constexpr size_t Chunks = 8;
      if(end - begin <= ParallelCount) {
        pass(begin, end)();
        return;
      }
      using Merge = decltype(pass(begin, begin));
      std::vector<std::future<Merge>> parts;
      const size_t                    step = (end - begin + Chunks - 1) / Chunks;
      for(size_t from = begin + step; from < end; from += step)
        parts.push_back(std::async(std::launch::async, [&pass, from, to = std::min(from + step, end)] {
          return pass(from, to);
        }));
      pass(begin, begin + step)();
      for(auto& part : parts)
        part.get()();
    }

    static Mesh::BvhBox toBox(const BuildBox& b) {
      Mesh::BvhBox out{};
      std::copy_n(b.min, 3, out.min);
      std::copy_n(b.max, 3, out.max);
      return out;
    }

    Mesh::BvhBox leaf(const BuildRange& range) const {
      Mesh::BvhBox out = toBox(range.box);
      out.index        = uint32_t(3 * (first + range.begin));
      out.count        = uint32_t(3 * range.count());
      return out;
    }

    // Appends a subtree built by another builder, whose inner children count from its root.
    Mesh::BvhBox splice(Mesh::BvhBox root, const Mesh::BvhNodeList& subtree) {
      const uint32_t offset = uint32_t(nodes.size());
      for(Mesh::BvhNode n : subtree) {
        for(Mesh::BvhBox* b : {&n.left, &n.right})
          if(b->count == 0)
            b->index += offset;
        nodes.push_back(n);
      }
      if(root.count == 0)
        root.index += offset;
      return root;
    }

    // Reorders the range into two non-empty sides, with their boxes and bins.
    void split(const BuildRange& range, const SplitPlan& plan, BuildRange& lower, BuildRange& upper) {
      if(plan.bin < 0) {
        // Every centre in one place (coincident or degenerate triangles) or in one bin: halves
        // by count keep the depth logarithmic.
        const size_t middle = range.begin + range.count() / 2;
        lower               = measure(tris, range.begin, middle);
        upper               = measure(tris, middle, range.end);
        return;
      }
      // The sides' boxes follow from the bins, and with them the axes of their own bins.
      size_t lowerCount = 0;
      for(int b = 0; b < CentreBins::Count; ++b) {
        const bool below = b <= plan.bin;
        BuildRange& side  = below ? lower : upper;
        side.box.grow(range.bins.boxes[b]);
        side.centres.grow(range.bins.centres[b]);
        lowerCount += below ? range.bins.counts[b] : 0;
      }
      lower.begin = range.begin;
      lower.end = upper.begin = range.begin + lowerCount;
      upper.end               = range.end;
      lower.bins.aimAlong(lower.centres);
      upper.bins.aimAlong(upper.centres);
      lower.bins.usable &= lower.count() > 1;
      upper.bins.usable &= upper.count() > 1;

      // [range.begin, i) is the lower side, [j, range.end) the upper; each triangle's box is
      // worked out once, to place it and to bin it for its side.
      const CentreBins& bins = range.bins;
      size_t            i = range.begin, j = range.end;
      for(;;) {
        TriangleBox bi{};
        for(; i < j; ++i) {
          bi = TriangleBox::of(tris[i]);
          if(bins.binOf(bi) > plan.bin)
            break;
          lower.bins.add(bi);
        }
        if(i == j)
          break;
        // tris[i] goes up: find one from the top that goes down to trade places with.
        bool traded = false;
        while(j - 1 > i) {
          --j;
          const TriangleBox bj = TriangleBox::of(tris[j]);
          if(bins.binOf(bj) <= plan.bin) {
            std::swap(tris[i], tris[j]);
            lower.bins.add(bj);
            traded = true;
            break;
          }
          upper.bins.add(bj);
        }
        upper.bins.add(bi);
        if(!traded) {
          j = i;
          break;
        }
        ++i;
      }
    }

    Mesh::BvhNodeList&  nodes;
    std::span<Mesh::BvhTriangle> tris;
    size_t                       first;
};

}

Mesh::BvhBox Mesh::buildBvhNode(BvhNodeList& nodes, std::vector<BvhTriangle>& triangles, size_t count,
                                size_t first, uint32_t depth) {
  if(count == 0)
    fatalError("unable to build top-level acceleration structure");

  const std::span<BvhTriangle> tris(triangles.data() + first, count);
  BvhBuilder::reserveFor(nodes, count);
  return BvhBuilder(tris, first, nodes).build(BvhBuilder::measure(tris, 0, count), depth);
}
