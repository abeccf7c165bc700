#include "paint/mesh.h"

#include "app/foundation/taskteam.h"
#include "platform/core/fatalerror.h"
#include "platform/core/hugepageallocator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// Four floats at once, of which the build reads the first three; the fourth is whatever the
// load brought along. lesser() and greater() keep the accumulator where the new value is NaN,
// as std::min(acc, v) and std::max(acc, v) do, so a broken vertex never poisons a box.
struct Lanes {
#if defined(__SSE__)
    __m128 v;

    static Lanes load(const float* p) { return {_mm_loadu_ps(p)}; }
    static Lanes all(float x) { return {_mm_set1_ps(x)}; }
    static Lanes lesser(Lanes value, Lanes acc) { return {_mm_min_ps(value.v, acc.v)}; }
    static Lanes greater(Lanes value, Lanes acc) { return {_mm_max_ps(value.v, acc.v)}; }
    friend Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
    void         store(float* p) const { _mm_storeu_ps(p, v); }
    // dx dy + dy dz + dz dx of the box's sides, summed in that order; 0 for an empty box.
    static float halfArea(Lanes lo, Lanes hi) {
      const __m128 d = _mm_sub_ps(hi.v, lo.v);
      if(_mm_cvtss_f32(d) < 0)
        return 0;
      const __m128 p = _mm_mul_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 0, 2, 1)));
      return _mm_cvtss_f32(
          _mm_add_ss(_mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1))), _mm_movehl_ps(p, p)));
    }
#else
    float v[4];

    static Lanes load(const float* p) { return {{p[0], p[1], p[2], 0.f}}; }
    static Lanes all(float x) { return {{x, x, x, x}}; }
    static Lanes lesser(Lanes value, Lanes acc) {
      for(int i = 0; i < 4; ++i)
        acc.v[i] = value.v[i] < acc.v[i] ? value.v[i] : acc.v[i];
      return acc;
    }
    static Lanes greater(Lanes value, Lanes acc) {
      for(int i = 0; i < 4; ++i)
        acc.v[i] = value.v[i] > acc.v[i] ? value.v[i] : acc.v[i];
      return acc;
    }
    friend Lanes operator+(Lanes a, Lanes b) {
      for(int i = 0; i < 4; ++i)
        a.v[i] += b.v[i];
      return a;
    }
    void         store(float* p) const { std::memcpy(p, v, sizeof(v)); }
    static float halfArea(Lanes lo, Lanes hi) {
      const float dx = hi.v[0] - lo.v[0], dy = hi.v[1] - lo.v[1], dz = hi.v[2] - lo.v[2];
      return dx < 0 ? 0 : dx * dy + dy * dz + dz * dx;
    }
#endif
};

struct BuildBox {
    Lanes lo = Lanes::all(std::numeric_limits<float>::max());
    Lanes hi = Lanes::all(std::numeric_limits<float>::lowest());

    void grow(Lanes l, Lanes h) {
      lo = Lanes::lesser(l, lo);
      hi = Lanes::greater(h, hi);
    }
    void grow(const BuildBox& b) { grow(b.lo, b.hi); }
    void growPoint(Lanes p) { grow(p, p); }

    struct Corners {
        float min[4], max[4];
    };
    Corners corners() const {
      Corners c;
      lo.store(c.min);
      hi.store(c.max);
      return c;
    }
    // Half the surface area: the split cost compares areas, so the factor does not matter.
    float        halfArea() const { return Lanes::halfArea(lo, hi); }
    Mesh::BvhBox toBox() const {
      const Corners c = corners();
      Mesh::BvhBox  out{};
      std::copy_n(c.min, 3, out.min);
      std::copy_n(c.max, 3, out.max);
      return out;
    }
};

// What the build sorts in place of the triangles: a triangle's box, worked out once, and its
// number. Two thirds of a triangle's size, and no arithmetic to place it; the triangles move
// into the tree's order once, at the end. The box's centre (doubled: min + max, since only
// comparisons and bins use it) places it.
struct BoxRef {
    uint32_t triangle;
    float    lo[3];
    float    hi[3];
    float    zero; // the fourth lane of high(), so that the centre's fourth lane is a number

    Lanes low() const { return Lanes::load(lo); } // the fourth lane is hi[0]
    Lanes high() const { return Lanes::load(hi); }
    Lanes centre() const { return low() + high(); }
    float centre(int axis) const { return lo[axis] + hi[axis]; }

    static BoxRef of(const Mesh::BvhTriangle& t, uint32_t number) {
      BoxRef r;
      r.triangle = number;
      r.zero     = 0;
      // std::min over the three vertices: the first vertex unless a later one is less.
      for(int a = 0; a < 3; ++a) {
        r.lo[a] = std::min({t.p0[a], t.p1[a], t.p2[a]});
        r.hi[a] = std::max({t.p0[a], t.p1[a], t.p2[a]});
      }
      return r;
    }
};
static_assert(sizeof(BoxRef) == 32);

// A block of trivially copyable records that the build fills itself: no value-initialising
// pass, and huge pages for a large one, since page faults cost more than filling it.
template <class T>
class ScratchArray {
  public:
    explicit ScratchArray(size_t count)
      : bytes(std::max<size_t>(count, 1) * sizeof(T)), items(static_cast<T*>(Tempest::HugePages::allocate(bytes))) {}
    ScratchArray(const ScratchArray&)            = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    ~ScratchArray() { Tempest::HugePages::release(items, bytes); }

    T*       data() { return items; }
    T&       operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }

  private:
    size_t bytes;
    T*     items;
};

// A range's triangles sorted into bins by their centres along the axis where the centres
// spread most: what its split is chosen from. Unusable (no bins) when the centres cannot be
// told apart along that axis (one place, or a spread of a few ulps), or when the range needs
// no split.
struct CentreBins {
    static constexpr int MaxCount = 16;

    struct Bin {
        Lanes  lo, hi;             // the box of the bin's triangles
        Lanes  centreLo, centreHi; // the box of their centres
        size_t triangles;
    };

    int   count = 0;
    int   axis  = 0;
    float lo    = 0;
    float scale = 0;
    // Only the first `count` are set.
    Bin bins[MaxCount];

    bool usable() const { return count > 0; }

    // Aims `wanted` empty bins (at most MaxCount, none for 0) along the axis where the centres
    // spread most.
    void aimAlong(const BuildBox& centreBox, int wanted) {
      const BuildBox::Corners c = centreBox.corners();
      axis                      = 0;
      for(int a = 1; a < 3; ++a)
        if(c.max[a] - c.min[a] > c.max[axis] - c.min[axis])
          axis = a;
      lo                 = c.min[axis];
      const float extent = c.max[axis] - lo;
      count              = extent > 0 && std::isfinite(extent) ? std::min(wanted, MaxCount) : 0;
      scale              = count > 0 ? float(count) / extent : 0.f;
      const BuildBox empty;
      for(int b = 0; b < std::max(count, 1); ++b)
        bins[b] = Bin{empty.lo, empty.hi, empty.lo, empty.hi, 0};
    }

    // The bin of a centre coordinate; a NaN lands in the first bin. Clamped without branches:
    // which bin comes next is as hard to predict as which side.
    int binOf(const BoxRef& r) const {
      const float t = (r.centre(axis) - lo) * scale;
      return int(std::min(std::max(0.f, t), float(std::max(count, 1) - 1)));
    }

    void merge(const CentreBins& other) {
      for(int b = 0; b < count; ++b) {
        Bin&       to   = bins[b];
        const Bin& from = other.bins[b];
        to.triangles += from.triangles;
        to.lo       = Lanes::lesser(from.lo, to.lo);
        to.hi       = Lanes::greater(from.hi, to.hi);
        to.centreLo = Lanes::lesser(from.centreLo, to.centreLo);
        to.centreHi = Lanes::greater(from.centreHi, to.centreHi);
      }
    }

    // Without bins, lands in a first bin kept for the purpose and never read.
    void add(const BoxRef& r) {
      Bin&        b = bins[binOf(r)];
      const Lanes l = r.low(), h = r.high(), c = l + h;
      ++b.triangles;
      b.lo       = Lanes::lesser(l, b.lo);
      b.hi       = Lanes::greater(h, b.hi);
      b.centreLo = Lanes::lesser(c, b.centreLo);
      b.centreHi = Lanes::greater(c, b.centreHi);
    }
};

// A range of triangles with its box, the box of its centres and its binned centres.
struct BuildRange {
    size_t     begin = 0, end = 0;
    BuildBox   box, centres;
    CentreBins bins;

    BuildRange() = default;
    BuildRange(size_t begin, size_t end) : begin(begin), end(end) {}

    size_t count() const { return end - begin; }
};

// The cheapest boundary between the bins: the lower side ends with `bin`. None (bin -1) when
// the bins are unusable or all triangles share one bin.
struct SplitPlan {
    int   bin  = -1;
    float cost = std::numeric_limits<float>::infinity(); // both sides' half area x triangles

    static SplitPlan cheapest(const CentreBins& bins) {
      SplitPlan plan;
      // Only boundaries between the first and the last bin that hold triangles leave both sides
      // some: a small range fills few of the bins.
      int first = 0, last = bins.count - 1;
      while(first <= last && bins.bins[first].triangles == 0)
        ++first;
      while(last > first && bins.bins[last].triangles == 0)
        --last;
      if(first >= last)
        return plan;
      // Costs of the upper sides of each boundary, swept from the top, then the lower sides.
      float    upperCost[CentreBins::MaxCount];
      BuildBox acc;
      size_t   n = 0;
      for(int b = last; b > first; --b) {
        acc.grow(bins.bins[b].lo, bins.bins[b].hi);
        n += bins.bins[b].triangles;
        upperCost[b] = acc.halfArea() * float(n);
      }
      acc = BuildBox();
      n   = 0;
      for(int b = first; b < last; ++b) {
        acc.grow(bins.bins[b].lo, bins.bins[b].hi);
        n += bins.bins[b].triangles;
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
// boxes once.
//
// On a team of several threads the top of the tree is split in tasks, each of which hands its
// two sides on as tasks of their own, down to subtrees small enough to build in one go into
// node lists of their own. Every decision depends on the triangles alone, and the lists are
// joined in the order a single thread would have written them (each node, then its lower
// side's nodes, then its upper side's), so the tree and its layout are the same on any number
// of threads.
class BvhBuilder {
  public:
    static constexpr size_t   LeafLimit   = Mesh::BvhLeafLimit;
    static constexpr float    BoxTestCost = 3.f;
    static constexpr uint32_t MaxDepth    = Mesh::BvhMaxDepth;
    // The smallest subtree worth a task of its own; larger ones are cut finer on more threads
    // so that the last tasks to finish are short.
    static constexpr size_t SmallestTask = 4096;

    // `tris` are the triangles from `first` on, which the build reorders.
    BvhBuilder(std::span<Mesh::BvhTriangle> tris, size_t first, TaskTeam& team)
      : tris(tris), first(first), team(team), refs(tris.size()), original(tris.size()),
        subtreeCount(std::max(SmallestTask, tris.size() / (8 * team.size()))),
        finished(team.size() > 1 ? tris.size() + 1 : 0) {}

    // Appends the inner nodes to `nodes`, addressing them by their place there; returns the
    // box that stands for the triangles in the parent.
    Mesh::BvhBox build(Mesh::BvhNodeList& nodes, uint32_t depth) {
      const BuildRange root = measureAll();
      if(team.size() == 1 || tris.size() <= subtreeCount) {
        nodes.reserve(nodes.size() + std::max<size_t>(tris.size(), 2) - 1);
        const Mesh::BvhBox out = grow(root, depth, nodes);
        putInOrder(root);
        return out;
      }
      TreePart top(root, depth);
      team.add(root.count(), [this, &top] { buildPart(top); });
      team.run();
      return join(top, nodes);
    }

  private:
    // What a range becomes at a depth: a leaf, an inner node split by `plan`, or (a lone
    // triangle at the root) an inner node with an empty left child.
    struct Step {
        enum Kind { Leaf, Split, LoneRoot } kind = Leaf;
        SplitPlan plan;

        static Step of(const BuildRange& range, uint32_t depth) {
          const size_t count = range.count();
          if(depth >= MaxDepth || (depth > 0 && count == 1))
            return {};
          const SplitPlan plan = SplitPlan::cheapest(range.bins);
          const float     area = range.box.halfArea();
          if(depth > 0 && count <= LeafLimit && !(area * BoxTestCost + plan.cost < area * float(count)))
            return {};
          return {count == 1 ? LoneRoot : Split, plan};
        }
    };

    // A piece of the tree built by one task: either an inner node split here, whose sides are
    // parts of their own, or a whole subtree (possibly a single leaf) whose nodes wait among
    // the finished ones, its inner children numbered from its root.
    struct TreePart {
        TreePart(const BuildRange& range, uint32_t depth) : range(range), depth(depth) {}

        BuildRange                range;
        uint32_t                  depth = 0;
        Mesh::BvhBox              root{};
        std::unique_ptr<TreePart> lower, upper;     // an inner node split here
        size_t                    at = 0, size = 0; // a subtree: its nodes in `finished`
        size_t                    total = 0;        // nodes of the part and all below it
    };

    // Runs pass(from, to) over [begin, end) in one chunk per thread, each returning its partial
    // result, and returns those in chunk order.
    template <class Pass>
    auto forChunks(size_t begin, size_t end, Pass&& pass) {
      using Part               = decltype(pass(begin, end));
      const size_t      chunks = std::min(team.size(), std::max<size_t>((end - begin) / SmallestTask, 1));
      std::vector<Part> parts(chunks);
      const size_t      step = (end - begin + chunks - 1) / chunks;
      for(size_t c = 0; c < chunks; ++c) {
        const size_t from = std::min(begin + c * step, end), to = std::min(from + step, end);
        if(chunks == 1)
          parts[c] = pass(from, to);
        else
          team.add(to - from, [&pass, &parts, c, from, to] { parts[c] = pass(from, to); });
      }
      if(chunks > 1)
        team.run();
      return parts;
    }

    // The boxes of all triangles and the root range with its bins: two passes, on all threads.
    // The first also keeps the triangles as they came, to be put in order from at the end.
    BuildRange measureAll() {
      BuildRange root(0, tris.size());
      for(const auto& part : forChunks(0, tris.size(), [this](size_t from, size_t to) {
            std::pair<BuildBox, BuildBox> boxes;
            std::memcpy(&original[from], &tris[from], (to - from) * sizeof(Mesh::BvhTriangle));
            for(size_t i = from; i < to; ++i) {
              refs[i] = BoxRef::of(tris[i], uint32_t(i));
              boxes.first.grow(refs[i].low(), refs[i].high());
              boxes.second.growPoint(refs[i].centre());
            }
            return boxes;
          })) {
        root.box.grow(part.first);
        root.centres.grow(part.second);
      }
      root.bins.aimAlong(root.centres, root.count() > 1 ? CentreBins::MaxCount : 0);
      if(root.bins.usable())
        for(const CentreBins& part : forChunks(0, tris.size(), [this, &root](size_t from, size_t to) {
              CentreBins bins = root.bins;
              for(size_t i = from; i < to; ++i)
                bins.add(refs[i]);
              return bins;
            }))
          root.bins.merge(part);
      return root;
    }

    // The range with its boxes and bins, on the calling thread.
    BuildRange measure(size_t begin, size_t end) const {
      BuildRange r(begin, end);
      for(size_t i = begin; i < end; ++i) {
        r.box.grow(refs[i].low(), refs[i].high());
        r.centres.growPoint(refs[i].centre());
      }
      r.bins.aimAlong(r.centres, binsFor(r.count()));
      if(r.bins.usable())
        for(size_t i = begin; i < end; ++i)
          r.bins.add(refs[i]);
      return r;
    }

    // The subtree of a range, on the calling thread, with its inner nodes appended to `nodes`.
    Mesh::BvhBox grow(const BuildRange& range, uint32_t depth, Mesh::BvhNodeList& nodes) {
      const Step step = Step::of(range, depth);
      if(step.kind == Step::Leaf)
        return leaf(range);

      const size_t self = nodes.size();
      nodes.push_back(Mesh::BvhNode{});
      Mesh::BvhBox out = range.box.toBox();
      out.index        = uint32_t(self);
      out.count        = 0;

      Mesh::BvhBox left{}, right{};
      if(step.kind == Step::LoneRoot) {
        right = grow(range, depth + 1, nodes);
      } else {
        BuildRange lower, upper;
        split(range, step.plan, lower, upper);
        left  = grow(lower, depth + 1, nodes);
        right = grow(upper, depth + 1, nodes);
      }
      // Children may have appended nodes: address this one by index.
      nodes[self] = Mesh::BvhNode{left, right};
      return out;
    }

    // One task: splits a large range and hands its sides on, or builds a small one whole.
    void buildPart(TreePart& part) {
      const Step step = Step::of(part.range, part.depth);
      if(part.range.count() <= subtreeCount || step.kind != Step::Split) {
        Mesh::BvhNodeList nodes = takeSpareList();
        nodes.reserve(std::max<size_t>(part.range.count(), 2) - 1);
        part.root = grow(part.range, part.depth, nodes);
        part.size = nodes.size();
        part.at   = finishedCount.fetch_add(part.size);
        std::copy(nodes.begin(), nodes.end(), &finished[part.at]);
        putSpareList(std::move(nodes));
        putInOrder(part.range);
        return;
      }
      part.root       = part.range.box.toBox();
      part.root.count = 0;
      BuildRange lower, upper;
      split(part.range, step.plan, lower, upper);
      for(auto [side, range] : {std::pair{&part.lower, &lower}, std::pair{&part.upper, &upper}}) {
        *side = std::make_unique<TreePart>(*range, part.depth + 1);
        team.add(range->count(), [this, p = side->get()] { buildPart(*p); });
      }
    }

    // A node list that a task has finished with, or a new one: each thread builds its subtrees
    // in memory it has already touched, and only the finished nodes take fresh pages.
    Mesh::BvhNodeList takeSpareList() {
      std::lock_guard<std::mutex> guard(spareMutex);
      if(spare.empty())
        return {};
      Mesh::BvhNodeList out = std::move(spare.back());
      spare.pop_back();
      out.clear();
      return out;
    }
    void putSpareList(Mesh::BvhNodeList&& nodes) {
      std::lock_guard<std::mutex> guard(spareMutex);
      spare.push_back(std::move(nodes));
    }

    static size_t countNodes(TreePart& part) {
      part.total = part.lower ? 1 + countNodes(*part.lower) + countNodes(*part.upper) : part.size;
      return part.total;
    }

    // Lays the parts out as one list after what `nodes` holds; returns the root's box.
    Mesh::BvhBox join(TreePart& top, Mesh::BvhNodeList& nodes) {
      const size_t base = nodes.size();
      nodes.resize(base + countNodes(top));
      const Mesh::BvhBox root = place(top, base, nodes);
      team.run();
      return root;
    }

    // Puts a part's nodes at `at` (its subtrees' copies go to the team); returns its box for the
    // parent.
    Mesh::BvhBox place(const TreePart& part, size_t at, Mesh::BvhNodeList& nodes) {
      Mesh::BvhBox box = part.root;
      if(box.count != 0)
        return box; // a leaf
      box.index = uint32_t(at);
      if(part.lower) {
        const Mesh::BvhBox left = place(*part.lower, at + 1, nodes);
        nodes[at]               = Mesh::BvhNode{left, place(*part.upper, at + 1 + part.lower->total, nodes)};
        return box;
      }
      team.add(part.size, [this, &part, at, out = nodes.data() + at] {
        const uint32_t offset = uint32_t(at);
        for(size_t i = 0; i < part.size; ++i) {
          Mesh::BvhNode n = finished[part.at + i];
          // Inner children count from the part's root, which no node has as its child: index 0
          // with count 0 is the empty child beside a lone root triangle.
          for(Mesh::BvhBox* b : {&n.left, &n.right})
            if(b->count == 0 && b->index != 0)
              b->index += offset;
          out[i] = n;
        }
      });
      return box;
    }

    // The bins a range below the root is split by. One of up to three triangles is always a
    // leaf (a box test costs as much as testing them all) and needs none.
    static int binsFor(size_t count) {
      static_assert(BoxTestCost >= 3 && LeafLimit >= 3);
      return count <= 3 ? 0 : CentreBins::MaxCount;
    }

    Mesh::BvhBox leaf(const BuildRange& range) const {
      Mesh::BvhBox out = range.box.toBox();
      out.index        = uint32_t(3 * (first + range.begin));
      out.count        = uint32_t(3 * range.count());
      return out;
    }

    // Moves the range's triangles into the order of their boxes.
    void putInOrder(const BuildRange& range) {
      for(size_t i = range.begin; i < range.end; ++i)
        tris[i] = original[refs[i].triangle];
    }

    // Reorders the range into two non-empty sides, with their boxes and bins.
    void split(const BuildRange& range, const SplitPlan& plan, BuildRange& lower, BuildRange& upper) {
      if(plan.bin < 0) {
        // Every centre in one place (coincident or degenerate triangles) or in one bin: halves
        // by count keep the depth logarithmic.
        const size_t middle = range.begin + range.count() / 2;
        lower               = measure(range.begin, middle);
        upper               = measure(middle, range.end);
        return;
      }
      // The sides' boxes follow from the bins, and with them the axes of their own bins.
      size_t lowerCount = 0;
      for(int b = 0; b < range.bins.count; ++b) {
        const CentreBins::Bin& bin   = range.bins.bins[b];
        const bool             below = b <= plan.bin;
        BuildRange&            side  = below ? lower : upper;
        side.box.grow(bin.lo, bin.hi);
        side.centres.grow(bin.centreLo, bin.centreHi);
        lowerCount += below ? bin.triangles : 0;
      }
      lower.begin = range.begin;
      lower.end = upper.begin = range.begin + lowerCount;
      upper.end               = range.end;
      lower.bins.aimAlong(lower.centres, binsFor(lower.count()));
      upper.bins.aimAlong(upper.centres, binsFor(upper.count()));

      // [range.begin, i) is the lower side, [j, range.end) the upper; each box is placed and
      // binned for its side in the same visit.
      const CentreBins& bins = range.bins;
      size_t            i = range.begin, j = range.end;
      for(;;) {
        for(; i < j; ++i) {
          if(bins.binOf(refs[i]) > plan.bin)
            break;
          lower.bins.add(refs[i]);
        }
        if(i == j)
          break;
        // refs[i] goes up: find one from the top that goes down to trade places with.
        bool traded = false;
        while(j - 1 > i) {
          --j;
          if(bins.binOf(refs[j]) <= plan.bin) {
            std::swap(refs[i], refs[j]);
            lower.bins.add(refs[i]);
            traded = true;
            break;
          }
          upper.bins.add(refs[j]);
        }
        upper.bins.add(traded ? refs[j] : refs[i]);
        if(!traded) {
          j = i;
          break;
        }
        ++i;
      }
    }

    std::span<Mesh::BvhTriangle>    tris;
    size_t                          first;
    TaskTeam&                       team;
    ScratchArray<BoxRef>            refs;
    ScratchArray<Mesh::BvhTriangle> original;
    // Ranges of at most this many triangles are built whole by one task.
    size_t subtreeCount;
    // The subtrees' nodes, one after another in the order they were finished in: a subtree of
    // n triangles has fewer than n nodes.
    ScratchArray<Mesh::BvhNode>    finished;
    std::atomic<size_t>            finishedCount{0};
    std::mutex                     spareMutex;
    std::vector<Mesh::BvhNodeList> spare;
};

}

Mesh::BvhBox Mesh::buildBvhNode(BvhNodeList& nodes, std::vector<BvhTriangle>& triangles, size_t count, size_t first,
                                uint32_t depth) {
  if(count == 0)
    fatalError("unable to build top-level acceleration structure");
  // A thread per core, up to eight, for meshes large enough to repay starting them.
  constexpr size_t MaxThreads = 8, TrianglesPerThread = 1u << 14;
  TaskTeam         team(std::min(TaskTeam::availableThreads(MaxThreads), count / TrianglesPerThread));
  return BvhBuilder(std::span<BvhTriangle>(triangles.data() + first, count), first, team).build(nodes, depth);
}
