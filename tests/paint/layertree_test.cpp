// The layer tree of a texture set: flat indices, insertion, removal and moves into and out of
// folders, and the document's lookups by index and address.

#include "paint/foldereffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "tests/paint/layerfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Paint::Layer;

using LayerFixture::folder;
using LayerFixture::named;
using LayerFixture::shape;

// [A, F{B, E}, D]
std::vector<Layer> sample() {
  // Flat indices run depth first: A is 0, F 1, B 2, E 3 and D 4. The position tables in the tests
  // below rest on exactly this order and on these five layers.
  std::vector<Layer> top;
  top.push_back(named("A"));
  std::vector<Layer> kids;
  kids.push_back(named("B"));
  kids.push_back(named("E"));
  top.push_back(folder("F", std::move(kids)));
  top.push_back(named("D"));
  return top;
}

// Wraps a bare layer list in a texture set, so that its layerAt can look up a flat index across
// folders. The list is taken by value and moved on, so a caller can hand its tree over.
Paint::TextureSet setOf(std::vector<Layer> layers) {
  Paint::TextureSet s;
  s.layers = std::move(layers);
  return s;
}

TEST(LayerTree, FlatIndicesAndDepth) {
  const Paint::TextureSet s = setOf(sample());
  EXPECT_EQ(s.layerCount(), 5u);
  // A folder comes before its children, so index 2 is B inside F at depth 1, and index 4 is D,
  // back at the top with depth 0.
  const char*    names[]  = {"A", "F", "B", "E", "D"};
  const uint32_t depths[] = {0, 0, 1, 1, 0};
  for(uint64_t i = 0; i < 5; ++i) {
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(s.layerAt(i), nullptr) << i;
    EXPECT_EQ(s.layerAt(i)->name, names[i]) << i;
    EXPECT_EQ(s.layerDepth(i), depths[i]) << i;
  }
  // The count 5 is the first index without a layer. The lookup gives null, while the depth is 0,
  // which is also the depth of a real top-level layer, so depth alone does not show that an index
  // is valid.
  EXPECT_EQ(s.layerAt(5), nullptr);
  EXPECT_EQ(s.layerDepth(5), 0u);

  const Paint::TextureSet empty;
  EXPECT_EQ(empty.layerCount(), 0u);
  EXPECT_EQ(empty.layerAt(0), nullptr);
  EXPECT_EQ(empty.format.width, 0);
}

TEST(LayerTree, Insert) {
  struct Case {
      // The flat index asked for; result is what insertLayerRecursive returns, and index is where
      // insertLayer reports the new layer.
      uint64_t    position;
      int         result;
      uint64_t    index;
      const char* tree;
  };
  // Position 1 names the folder itself, and the new layer becomes its first child: index 2, result
  // 2. Position 5 equals the layer count; the recursive call returns 0 and insertLayer appends.
  // Position 9 lies further out and ends at the front, index 0.
  const Case cases[] = {
      {0, 1, 0, "N A F{B E} D"}, {1, 2, 2, "A F{N B E} D"}, {2, 1, 2, "A F{N B E} D"}, {3, 1, 3, "A F{B N E} D"},
      {4, 1, 4, "A F{B E} N D"}, {5, 0, 5, "A F{B E} D N"}, {9, 0, 0, "N A F{B E} D"},
  };
  for(const auto& c : cases) {
    auto top = sample();
    EXPECT_EQ(Paint::insertLayerRecursive(top, named("N"), c.position), c.result) << c.position;

    // The first call may already have put N into its tree, so insertLayer starts from a fresh one.
    auto again = sample();
    EXPECT_EQ(Paint::insertLayer(again, named("N"), c.position), c.index) << c.position;
    EXPECT_EQ(shape(again), c.tree) << c.position;
    // The returned index must be the new layer's own place in the changed tree, not the requested
    // position: for position 1 it is 2.
    EXPECT_EQ(setOf(std::move(again)).layerAt(c.index)->name, "N") << c.position;
  }

  std::vector<Layer> empty;
  EXPECT_EQ(Paint::insertLayer(empty, named("N"), 0), 0u);
  EXPECT_EQ(shape(empty), "N");
  // With no layers at all, a position past the end still gives index 0, the same tree as position
  // 0 gives.
  std::vector<Layer> empty2;
  EXPECT_EQ(Paint::insertLayer(empty2, named("N"), 5), 0u);
  EXPECT_EQ(shape(empty2), "N");
}

TEST(LayerTree, RemoveTakesTheSubtree) {
  struct Case {
      uint64_t    position;
      bool        found;
      const char* taken;
      const char* tree;
  };
  // Taking index 1 removes B and E along with F, and D moves up from index 4 to 1. Taking index 3
  // removes E alone and leaves F in place with B.
  const Case cases[] = {
      {1, true, "F{B E}", "A D"},
      {3, true, "E", "A F{B} D"},
      {4, true, "D", "A F{B E}"},
      {5, false, "", "A F{B E} D"},
  };
  for(const auto& c : cases) {
    auto  top = sample();
    Layer out;
    out.name = "";
    EXPECT_EQ(Paint::removeLayerRecursive(top, c.position, out), c.found) << c.position;
    std::vector<Layer> taken;
    // When nothing was found, out holds no removed layer, so the list stays empty and is compared
    // as such.
    if(c.found)
      taken.push_back(std::move(out));
    EXPECT_EQ(shape(taken), c.taken) << c.position;
    EXPECT_EQ(shape(top), c.tree) << c.position;
  }
}

TEST(LayerTree, MovesIntoAndOutOfFolders) {
  struct Case {
      const char* what;
      bool        lower;
      uint64_t    flat;
      bool        moved;
      // The flat index the layer ends at. Entering or leaving a folder can keep it: D at 4, raised
      // into F, becomes the last child and is still at 4.
      uint64_t    after;
      const char* tree;
  };
  // Lowering A into F puts the folder at 0 and A at 1. Lowering E out of F keeps it at 3, as only
  // its parent changes. Lowering F carries its children past D, so F goes from 1 to 2.
  const Case cases[] = {
      {"lower onto a folder enters it", true, 0, true, 1, "F{A B E} D"},
      {"lower swaps plain siblings", true, 2, true, 3, "A F{E B} D"},
      {"lower the last child leaves the folder", true, 3, true, 3, "A F{B} E D"},
      {"lower a folder past a plain layer", true, 1, true, 2, "A D F{B E}"},
      {"lower the last layer", true, 4, false, 4, "A F{B E} D"},
      {"lower past the end", true, 5, false, 5, "A F{B E} D"},
      {"raise under a folder enters it last", false, 4, true, 4, "A F{B E D}"},
      {"raise swaps plain siblings", false, 3, true, 2, "A F{E B} D"},
      {"raise the first child leaves the folder", false, 2, true, 1, "A B F{E} D"},
      {"raise a folder past a plain layer", false, 1, true, 0, "F{B E} A D"},
      {"raise the first layer", false, 0, false, 0, "A F{B E} D"},
  };
  for(const auto& c : cases) {
    auto              top  = sample();
    // The move functions change this index in place, so they get a copy and the table's value
    // stays for the comparisons.
    uint64_t          flat = c.flat;
    // Index 5 has no layer and layerAt gives null for it, so the name is read only below 5. The
    // row with 5 does not move and leaves the loop before the name is used.
    const std::string name = c.flat < 5 ? setOf(sample()).layerAt(c.flat)->name : "";
    // Asked on the untouched tree, the can-check has to agree with the result of the move that
    // follows.
    EXPECT_EQ(c.lower ? Paint::canLowerLayer(top, c.flat) : Paint::canRaiseLayer(top, c.flat), c.moved) << c.what;
    const bool moved = c.lower ? Paint::lowerLayer(top, flat) : Paint::raiseLayer(top, flat);
    EXPECT_EQ(moved, c.moved) << c.what;
    EXPECT_EQ(flat, c.after) << c.what;
    EXPECT_EQ(shape(top), c.tree) << c.what;
    if(!moved)
      continue;
    // The index follows the layer, and the opposite move restores the tree.
    auto set = setOf(std::move(top));
    EXPECT_EQ(set.layerAt(flat)->name, name) << c.what;
    // After A was lowered into F, flat is 1 here; raising takes the first child out again and
    // brings flat back to 0.
    EXPECT_TRUE(c.lower ? Paint::raiseLayer(set.layers, flat) : Paint::lowerLayer(set.layers, flat)) << c.what;
    EXPECT_EQ(flat, c.flat) << c.what;
    EXPECT_EQ(shape(set.layers), "A F{B E} D") << c.what;
  }
  // The last top-level folder has nowhere to go down, though its children follow it.
  std::vector<Paint::Layer> lastFolder;
  lastFolder.push_back(named("A"));
  lastFolder.push_back(folder("F", {}));
  // The flat order is now A 0, F 1, B 2.
  lastFolder[1].folder()->children.push_back(named("B"));
  EXPECT_FALSE(Paint::canLowerLayer(lastFolder, 1));
  EXPECT_TRUE(Paint::canLowerLayer(lastFolder, 2)) << "its last child leaves it";
}

// Three materials, but the chunks refer to 1 and 0 alone, so the third has neither a chunk nor a
// tile. The chunks are listed in another order than the materials.
Mesh twoMaterials() {
  Mesh m;
  m.materials.resize(3);
  m.materials[0].name              = "Body";
  m.materials[0].tiles             = {{0, 0}, {1, 0}};
  m.materials[1].name              = "Eyes";
  m.materials[1].tiles             = {{0, 0}};
  m.materials[2].name              = "Unused";
  m.chunks.emplace_back().material = 1;
  m.chunks.emplace_back().material = 0;
  return m;
}

TEST(PaintDocument, BuiltFromAnImportedMesh) {
  Paint::PaintMesh doc(twoMaterials());
  ASSERT_EQ(doc.textureSets.size(), 3u);
  // The material without chunks still gets a texture set, marked unused, so sets and materials
  // share their indices.
  const uint8_t used[]  = {1, 1, 0};
  const size_t  tiles[] = {2, 1, 0};
  for(size_t i = 0; i < 3; ++i) {
    const auto& set = doc.textureSets[i];
    EXPECT_EQ(set.name, doc.mesh.materials[i].name);
    EXPECT_EQ(set.used, used[i]) << i;
    EXPECT_EQ(set.format, (PixelFormat{1024, 1024, 8, 0, false})) << i;
    // One default-constructed size for each tile of the material: two for Body, one for Eyes and
    // none for Unused.
    EXPECT_EQ(set.tileSizes, std::vector<Paint::TextureSet::TileSize>(tiles[i])) << i;
    ASSERT_EQ(set.layers.size(), 1u);
    const Layer& l = set.layers[0];
    EXPECT_EQ(l.name, "Paint");
    EXPECT_EQ(l.hidden, 0);
    EXPECT_EQ(l.maskEnabled, 0);
    for(const auto& ch : l.channels)
      EXPECT_EQ(ch, (Layer::Channel{LayerBlend::Normal, 1.f}));
    ASSERT_EQ(l.effects.size(), 1u);
    // The static_cast below checks nothing itself, so the type has to be asserted before it.
    ASSERT_EQ(l.effects[0]->typeId(), Paint::Effect::PaintMaterial);
    const auto& paint = static_cast<const Paint::PaintMaterialEffect&>(*l.effects[0]);
    EXPECT_EQ(paint.targets.size(), tiles[i]);
    EXPECT_EQ(paint.targets.format, (PixelFormat{1024, 1024, 8, 0, false}));
    EXPECT_EQ(paint.name(), "Paint");
  }

  doc.clear();
  EXPECT_TRUE(doc.textureSets.empty());
  EXPECT_TRUE(doc.mesh.isEmpty());
  EXPECT_EQ(doc.mesh.yUp, 1);
}

TEST(PaintDocument, TileSizes) {
  Paint::TextureSet set;
  set.format    = PixelFormat{512, 256, 8, 0, false};
  // An entry with a zero side does not count: tiles 0 and 2 take the set's 512 x 256, and so does
  // tile 3, which lies beyond the list. Tile 1 keeps its own 128 x 64.
  set.tileSizes = {{0, 0}, {128, 64}, {128, 0}};
  struct Case {
      size_t                      tile;
      Paint::TextureSet::TileSize size;
  };
  const Case cases[] = {{0, {512, 256}}, {1, {128, 64}}, {2, {512, 256}}, {3, {512, 256}}};
  for(const auto& c : cases)
    EXPECT_EQ(set.tileSize(c.tile), c.size) << c.tile;
}

// Set 0 stays empty and set 1 holds the sample tree, with one paint effect on E and two masks on
// D. The tests look up the same effects by pointer and by address.
class Addresses : public ::testing::Test {
  protected:
    void SetUp() override {
      doc.textureSets.resize(2);
      auto tree = sample();
      tree[1].folder()->children[1].addEffect(std::make_unique<Paint::PaintMaterialEffect>(1)); // E
      tree[2].addMask(std::make_unique<Paint::PaintMaskEffect>(1, 1));                          // D
      tree[2].addMask(std::make_unique<Paint::PaintMaskEffect>(1, 0));
      doc.textureSets[1].layers = std::move(tree);
      // These pointers do not own the effects; the layers do. They are read after the tree has
      // moved into the document and hold as long as the layers keep those effects.
      e                         = doc.textureSets[1].layerAt(3)->effects[0].get();
      mask                      = doc.textureSets[1].layerAt(4)->masks[1].get();
    }
    Paint::PaintMesh doc;
    Paint::Effect*   e    = nullptr;
    Paint::Effect*   mask = nullptr;
};

TEST_F(Addresses, LookupsBothWays) {
  using A = Paint::EffectAddress;
  // An address reads set, flat layer index, place in the list, and 1 for a mask or 0 for an
  // effect. The next line's mask is the second one of D: set 1, layer 4, place 1, mask 1.
  EXPECT_EQ(doc.addressOf(e), (A{1, 3, 0, 0}));
  EXPECT_EQ(doc.addressOf(mask), (A{1, 4, 1, 1}));
  const Paint::PaintMaskEffect loose(1, 1);
  EXPECT_TRUE(doc.addressOf(&loose).isNone());
  // The empty address is all ones in its three indices, since 0 is a real index in each of them.
  EXPECT_EQ(doc.addressOf(&loose), (A{~0ull, ~0ull, ~0ull, 0}));

  // The folder effect itself is the first effect of its layer.
  EXPECT_EQ(doc.effectAt(A{1, 1, 0, 0})->typeId(), Paint::Effect::Folder);
  EXPECT_EQ(doc.effectAt(A{1, 3, 0, 0}), e);
  EXPECT_EQ(doc.findEffect(A{1, 4, 1, 1}), mask);
  // In order: E has no mask, D has no third mask, set 1 has no layer 5, there is no set 2, set 0
  // has no layers, and the last is the empty address.
  const A misses[] = {{1, 3, 0, 1}, {1, 4, 2, 1}, {1, 5, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, A::none()};
  for(const A& a : misses)
    EXPECT_EQ(doc.effectAt(a), nullptr) << a.set << " " << a.layer << " " << a.effect << " " << int(a.mask);

  // Layer 2 is B inside the folder, so the search by pointer has to go down into children too.
  EXPECT_EQ(doc.addressOfLayer(doc.layerAt(1, 2)), (A{1, 2, 0, 0}));
  const Layer outside;
  EXPECT_TRUE(doc.addressOfLayer(&outside).isNone());
  EXPECT_EQ(doc.layerAt(2, 0), nullptr);
}

TEST_F(Addresses, NamesAndMiniatures) {
  // One rename inside the folder and one at the top level: the next free number is 3.
  doc.textureSets[1].layerAt(2)->name = "Paint 1";
  doc.textureSets[1].layerAt(4)->name = "Paint 2";
  // Names count within one set and for one base: set 0 has no layers yet and starts at 1, and so
  // does the unused base Fill in set 1.
  EXPECT_EQ(doc.uniqueLayerName(1, "Paint"), "Paint 3");
  EXPECT_EQ(doc.uniqueLayerName(0, "Paint"), "Paint 1");
  EXPECT_EQ(doc.uniqueLayerName(1, "Fill"), "Fill 1");

  Paint::TextureSet& full = doc.textureSets[0];
  for(int i = 1; i <= 999; ++i)
    full.layers.push_back(named("Folder " + std::to_string(i)));
  // The numbers 1 to 999 are all taken, and the bare name comes back without a number.
  EXPECT_EQ(doc.uniqueLayerName(0, "Folder"), "Folder");

  // Top-level layers only: A, F, D with its masks shown, and set 0's 999 layers.
  EXPECT_EQ(doc.thumbnailCount(), 4u + 999u);
}

TEST(PaintEffects, NamesAndChannels) {
  // The place in this list is the numeric value of the blend mode, so the order here must follow
  // the enumeration.
  const char* names[] = {"Normal", "Add", "Subtract", "Multiply", "Add sub",
                         "Max",    "Min", "Divide",   "Overlay",  "Screen"};
  for(uint8_t i = 0; i < 10; ++i)
    EXPECT_EQ(Paint::blendModeName(LayerBlend(i)), names[i]);
  // Ten is the first value past the named modes; it and 255 give an empty name.
  EXPECT_EQ(Paint::blendModeName(LayerBlend(10)), "");
  EXPECT_EQ(Paint::blendModeName(LayerBlend(255)), "");

  // Indexed by channel number: 0, 2, 3 and 5 can be painted, while 1, 4, 6 and 7 cannot.
  const bool paintable[] = {true, false, true, true, false, true, false, false};
  for(size_t c = 0; c < std::size(paintable); ++c)
    EXPECT_EQ(TextureChannel::isPaintable(c), paintable[c]) << c;
}

}
